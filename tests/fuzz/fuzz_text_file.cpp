// The action-file reader: any bytes decode to valid UTF-8, and lines hold no line break.
#include <cstdint>
#include <string_view>

#include "platform/TextFile.h"
#include "tests/fuzz/FuzzSupport.h"

// A second decoding must give the text back unchanged, unless the text begins with the UTF-8 byte
// order mark, the one case the check lets differ.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = DecodeTextBytes(bytes);
  FUZZ_CHECK(IsValidUtf8(text));
  FUZZ_CHECK(DecodeTextBytes(text) == text || text.starts_with("\xef\xbb\xbf"));
  size_t characters = 0;
  for (const std::string& line : SplitTextLines(text)) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    characters += line.size();
  }
  // Line breaks are dropped from the lines, so their summed length cannot exceed the text.
  FUZZ_CHECK(characters <= text.size());
  TStringList list;
  list.SetText(text);
  if (list.Count() > 0) FUZZ_CHECK(text.find(list[0]) != std::string::npos);
  return 0;
}
