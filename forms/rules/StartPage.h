#pragma once
// What the main window derives from the executable's path inside its bundle: the download
// folder, the application name and the start page's URL. Only "/" separates; case counts.
#include <string>
#include <string_view>

// The executable's folder with a trailing "/" ("/" when the path holds none), in which the
// first ".app/Contents/MacOS/" becomes ".app/Contents/Resources/StartUp/".
std::string DownloadFolderFromExecutable(std::string_view exe);

// The text before the first ".app" of the path, after its last "/", with its first blank
// removed (only the first). Empty when the path holds no ".app".
std::string ApplicationNameFromExecutable(std::string_view exe);

// The service's address followed by "?p=mac&n=" and the name, nothing encoded.
std::string StartUrl(std::string_view serviceAddress, std::string_view applicationName);
