#pragma once
// How a download started by the web application is named in the download folder.
#include <string>
#include <string_view>

// The download folder `sPath` (ending in "/") followed by the URI's file name without its
// extension and then `fileExt`; `sPath` alone when that name is empty. Nothing in the URI is
// decoded: a query or fragment is plain text. Raises EInOutArgumentException when the URI
// (tested whole, first), `sPath` or the name holds a character U+0000..U+001F.
std::string DownloadTarget(std::string_view sPath, std::string_view uri, std::string_view fileExt);

// True when the target is to be placed by the user in a save dialog (it ends in "download.pdf").
bool AsksWhereToSave(std::string_view target);

// The name the save dialog proposes: "descarga" followed by the extension.
std::string ProposedSaveName(std::string_view fileExt);
