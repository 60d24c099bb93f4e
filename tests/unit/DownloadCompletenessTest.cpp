// Whether a download the engine reports as finished is whole: its declared length, or, without
// one, the end marker of the documents that have one.
#include "platform/DownloadCompleteness.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

const std::string kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
// A local file header signature, filler, then an end-of-central-directory record: its four-byte
// signature and 18 zero bytes, 22 bytes in all.
const std::string kZip =
    std::string("PK\x03\x04", 4) + std::string(100, 'z') + std::string("PK\x05\x06", 4) + std::string(18, '\0');

TEST(DownloadCompleteness, DecidesOnTheFramingAndTheDocumentsOwnEnd) {
  using Length = std::optional<std::uint64_t>;
  struct Case {
    const char* What;
    std::string Body;
    bool OverHttp;
    Length Declared;
    std::string Why;  // empty: whole; else a part of the reason
  };
  // Half the PDF loses its %%EOF line, so it has no end marker.
  const std::string cutPdf = kPdf.substr(0, kPdf.size() / 2);
  // 2000 trailing spaces put the marker too far from the end for the check to find it, as the case
  // below expects.
  const std::string longTail = kPdf + std::string(2000, ' ');
  // With a declared length only the byte count is compared, so a cut PDF that matches it passes; a
  // body not over HTTP, such as blob:, is not checked at all.
  const Case cases[] = {
      {"declared and reached", "abcdef", true, Length(6), ""},
      {"declared, body short", "abc", true, Length(6), "the body ended after 3 of the 6 bytes it declared"},
      {"declared, body longer", "abcdefg", true, Length(6), "the body ended after 7 of the 6 bytes it declared"},
      {"declared empty", "", true, Length(0), ""},
      {"declared: a cut PDF is what was declared", cutPdf, true, Length(cutPdf.size()), ""},
      {"chunked PDF with its end", kPdf, true, Length(), ""},
      {"chunked PDF without its end", cutPdf, true, Length(), "PDF document ends before its end marker"},
      {"chunked PDF, end marker too far from the end", longTail, true, Length(), "end marker"},
      {"chunked ZIP with its directory", kZip, true, Length(), ""},
      {"chunked ZIP without", kZip.substr(0, 50), true, Length(), "ZIP archive ends before its central directory"},
      {"chunked text: nothing tells", "id;nombre\n1;Ana", true, Length(), ""},
      {"chunked, empty", "", true, Length(), ""},
      {"not over HTTP (blob:): cannot be cut", cutPdf, false, Length(), ""},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps one case's file apart from another's.
    testsupport::TempDir folder;
    testsupport::WriteFile(folder.Path() / "f", c.Body);
    const std::string why = WhyDownloadIsNotWhole(folder.Path() / "f", TBodyFraming{c.OverHttp, c.Declared});
    if (c.Why.empty())
      EXPECT_EQ(why, "") << c.What;
    else
      EXPECT_NE(why.find(c.Why), std::string::npos) << c.What << ": " << why;
  }
}

TEST(DownloadCompleteness, AMissingFileIsNotWhole) {
  testsupport::TempDir folder;
  // A file that cannot be read gives a reason, not the empty string of a whole download.
  EXPECT_NE(WhyDownloadIsNotWhole(folder.Path() / "missing", TBodyFraming{true, 3}), "");
}

}  // namespace
