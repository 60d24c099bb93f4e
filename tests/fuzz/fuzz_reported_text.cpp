// How outside text is shown on stderr: nothing that drives a terminal or breaks the line gets
// through, whatever the bytes, and a long text stays short.
#include <cstdint>
#include <string>

#include "platform/CallbackGuard.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = ReportedText(text);
  FUZZ_CHECK(IsValidUtf8(shown));
  for (size_t at = 0; at < shown.size(); ++at) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    if (byte == 0xC2 && at + 1 < shown.size())
      FUZZ_CHECK(static_cast<unsigned char>(shown[at + 1]) >= 0xA0);  // no C1 control
  }
  // Every shown character takes at most four bytes per input byte (\xNN), an ill-formed piece
  // at most three input bytes.
  FUZZ_CHECK(shown.size() <= kReportedTextLimit * 12 + 64);
  FUZZ_CHECK(ReportedText(shown) == shown || shown.size() > kReportedTextLimit);
  return 0;
}
