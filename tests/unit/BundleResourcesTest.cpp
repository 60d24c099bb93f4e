// What the bundle ships: the logo at both resolutions and the entitlements, exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// Reads four bytes at the given offset as a big-endian unsigned number, the byte order PNG uses
// for its header fields; the caller keeps at+3 inside the string.
std::uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 24 |
                                    static_cast<unsigned char>(bytes[at + 1]) << 16 |
                                    static_cast<unsigned char>(bytes[at + 2]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 3]));
}

TEST(BundleResources, LogoIsAnRgbaPngAtOneAndTwoTimesScale) {
  struct Case {
    const char* File;
    std::uint32_t Width, Height;
  };
  for (const Case& c : {Case{"logo.png", 214, 117}, Case{"logo@2x.png", 428, 234}}) {
    SCOPED_TRACE(c.File);
    const std::string png = testsupport::ReadFile(std::string(PD_SOURCE_DIR) + "/resources/" + c.File);
    // 33 bytes cover the 8-byte signature and the whole IHDR chunk (length, type, 13 bytes of data
    // and the checksum), so the reads below stay in range.
    ASSERT_GT(png.size(), 33u);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR must be the first chunk; its width and height follow the type at offsets 16 and 20.
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian32(png, 16), c.Width);
    EXPECT_EQ(BigEndian32(png, 20), c.Height);
    EXPECT_EQ(png[24], 8) << "8 bits per channel";
    EXPECT_EQ(png[25], 6) << "colour type 6: RGBA";
  }
}

TEST(BundleResources, EntitlementsAreExactlyTheFourInOrderAllTrue) {
  const std::string plist = testsupport::ReadFile(std::string(PD_SOURCE_DIR) + "/resources/PelloryDadev.entitlements");
  // Each match is a key followed by a self-closing element whose name is the value; a key with any
  // other kind of value is not matched and so is missing from the list.
  const std::regex entry(R"(<key>([^<]*)</key>\s*<(\w+)/>)");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(plist.begin(), plist.end(), entry); it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
    EXPECT_EQ((*it)[2], "true") << (*it)[1];
  }
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "com.apple.security.files.downloads.read-write",
                      "com.apple.security.print",
                      "com.apple.security.files.user-selected.read-write",
                      "com.apple.security.cs.allow-unsigned-executable-memory",
                  }));
  EXPECT_EQ(plist.find("app-sandbox"), std::string::npos);
}

}  // namespace
