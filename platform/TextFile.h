#pragma once
// Reading a text file into lines, as the client's action files are read.
#include <string>
#include <string_view>
#include <vector>

// Turns a file's bytes into UTF-8 text. A leading byte-order mark chooses the encoding and is
// dropped; the marks are looked for in this order: EF BB BF (UTF-8), FF FE (UTF-16 LE),
// FE FF (UTF-16 BE). Without a mark the bytes are UTF-8. Bytes or code units that are not
// valid in the chosen encoding (an odd trailing byte of UTF-16 included) become U+FFFD.
std::string DecodeTextBytes(std::string_view bytes);

// Cuts text into lines at every CR, every LF and every CR LF pair (one break). Breaks belong to
// no line; a break at the very end adds no empty line; an empty text has no line.
std::vector<std::string> SplitTextLines(std::string_view text);

class TStringList {
 public:
  // Replaces the list with the lines of the file. Raises EFOpenError when the file cannot be
  // opened or read.
  void LoadFromFile(const std::string& fileName);
  void SetText(std::string_view text);
  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int index) const { return FLines.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::string> FLines;
};
