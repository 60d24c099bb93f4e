// The path rules: byte-wise, "/" only, and the path error raised exactly for U+0000..U+001F.
#include <cstdint>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Path.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool HoldsControl(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = FuzzFields(data, size, 2);
  const std::string_view path = fields[0], name = fields[1];

  const std::string fileName = TPath::GetFileName(path);
  FUZZ_CHECK(fileName.find('/') == std::string::npos);
  FUZZ_CHECK(path.ends_with(fileName));
  // EndsWithText refuses a match that starts with a UTF-8 continuation byte (inside a character
  // by its rule, even after a "/" in text that is not valid UTF-8).
  const bool startsWithContinuation = !fileName.empty() && (static_cast<unsigned char>(fileName[0]) & 0xC0) == 0x80;
  FUZZ_CHECK(EndsWithText(path, fileName) == (!startsWithContinuation || fileName.size() == path.size()));

  bool refused = false;
  try {
    TPath::CheckPathChars(path);
  } catch (const EInOutArgumentException& e) {
    refused = true;
    FUZZ_CHECK(e.Path == path);
    FUZZ_CHECK(e.Message() == "Invalid characters in path\n[" + std::string(path) + "]");
  }
  FUZZ_CHECK(refused == HoldsControl(path));

  try {
    const std::string stem = TPath::GetFileNameWithoutExtension(path);
    FUZZ_CHECK(!HoldsControl(path));
    FUZZ_CHECK(fileName.starts_with(stem));
  } catch (const EInOutArgumentException&) {
    FUZZ_CHECK(HoldsControl(path));
  }

  try {
    const std::string joined = TPath::Combine(path, name);
    FUZZ_CHECK(joined.starts_with(path));
    FUZZ_CHECK(joined.ends_with(name));
    FUZZ_CHECK(joined.size() <= path.size() + name.size() + 1);
  } catch (const EInOutArgumentException&) {
    FUZZ_CHECK(!name.empty() && (HoldsControl(path) || HoldsControl(name)));
  }
  return 0;
}
