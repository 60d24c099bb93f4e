#include "platform/Path.h"

#include <filesystem>
#include <system_error>

#include "platform/Exceptions.h"

namespace TPath {

void CheckPathChars(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) < 0x20) {
      std::string path(s);
      throw EInOutArgumentException("Invalid characters in path\n[" + path + "]", path);
    }
  }
}

std::string GetFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string GetFileNameWithoutExtension(std::string_view path) {
  if (path.empty()) return {};
  CheckPathChars(path);
  std::string name = GetFileName(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string Combine(std::string_view folder, std::string_view name) {
  if (name.empty()) return std::string(folder);
  CheckPathChars(folder);
  CheckPathChars(name);
  std::string result(folder);
  if (!result.empty() && result.back() != '/') result += '/';
  result += name;
  return result;
}

std::string GetFullPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  // The current folder as the system has it (getcwd), not as a shell spelled it ($PWD): a ".."
  // in the relative path then leads where it led for this process.
  std::error_code error;
  std::string full = std::filesystem::current_path(error).string();
  if (error)
    throw Exception("Cannot make \"" + std::string(path) + "\" absolute: the current folder cannot be found. " +
                    error.message());
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(begin, end - begin);
    if (!segment.empty() && segment != ".") {
      if (full.back() != '/') full += '/';
      full += segment;
    }
    begin = end + 1;
  }
  // A folder written with its trailing "/" keeps it.
  if (path.back() == '/' && full.back() != '/') full += '/';
  return full;
}

}  // namespace TPath

bool EndsWithText(std::string_view s, std::string_view suffix) {
  if (suffix.size() > s.size() || s.substr(s.size() - suffix.size()) != suffix) return false;
  // A match that starts inside a multi-byte character is no match: the text does not end in
  // those characters, only in some of their bytes (the UTF-8 form of the split-surrogate rule).
  const bool startsInsideCharacter =
      !suffix.empty() && suffix.size() < s.size() && (static_cast<unsigned char>(suffix.front()) & 0xC0) == 0x80;
  return !startsInsideCharacter;
}
