#pragma once
// What is done with a download once it has ended, and with the first line of an action file.
#include <string>
#include <string_view>

enum class TCompletionAction { Print, RunActionFile, Open };

// Print for a name ending in "print.pdf", RunActionFile for one ending in "paction.txt" (in that
// order, letter case counting), Open for any other name, the empty one included.
TCompletionAction CompletionActionFor(std::string_view downloadName);

// The text after the last "/" of a link (the whole link when it has none); nothing decoded, so
// a query or fragment after that "/" is part of the name.
std::string LinkFileName(std::string_view url);

enum class TActionLineAction { OpenLink, FetchThenOpen };

// OpenLink when the line contains the messaging-API marker or, failing that, the callback
// marker (plain substring, letter case counting); FetchThenOpen otherwise. An empty marker
// matches nothing, so a build without a marker does not hand every line to the opener.
TActionLineAction ActionLineActionFor(std::string_view line, std::string_view messagingApiMarker,
                                      std::string_view callbackMarker);
