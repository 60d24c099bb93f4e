#pragma once
// Path helpers with exact, byte-wise rules on UTF-8 text. Only "/" separates; nothing is
// decoded or normalised; letter case counts.
#include <string>
#include <string_view>

namespace TPath {

// Raises EInOutArgumentException when `s` holds a character U+0000..U+001F. Its message is
// "Invalid characters in path", a line feed, then the string between "[" and "]".
void CheckPathChars(std::string_view s);

// The text after the last "/", or the whole text when it holds none.
std::string GetFileName(std::string_view path);

// Empty for an empty path (nothing tested). Otherwise the whole path is checked with
// CheckPathChars, and the result is GetFileName(path) up to its last ".", that dot excluded
// (the whole file name when it has no "."; empty when its only "." is its first character).
std::string GetFileNameWithoutExtension(std::string_view path);

// Joins a folder and a name. An empty name gives `folder` unchanged and nothing is tested;
// otherwise `folder`, then `name`, are checked with CheckPathChars and the result is `folder`
// followed by `name`, with one "/" between them when `folder` is not empty and does not end in one.
std::string Combine(std::string_view folder, std::string_view name);

// The path made absolute against the process's current folder, for the services that do not
// share that folder (the web engine's download destination, a file URL). The client's own
// paths stay as they were derived: relative when the client was started by a relative path.
// An absolute path comes back unchanged and an empty one (no file) stays empty. A relative one
// follows the current folder and "/", its "." segments and repeated "/" left out; ".." is kept,
// because only the file system knows what it means across symbolic links. Raises Exception
// when the current folder cannot be found (it was removed).
std::string GetFullPath(std::string_view path);

}  // namespace TPath

// True when `s` ends in `suffix`, letter case counting (an empty suffix always matches).
bool EndsWithText(std::string_view s, std::string_view suffix);
