// How the client's stderr lines show text that came from outside (a page, a file, a link):
// escaped, cut to a readable length, and never cut short by a NUL.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/CallbackGuard.h"
#include "platform/Exceptions.h"

using namespace std::string_literals;

namespace {

// Runs report with stderr captured by gtest and returns what it wrote.
std::string ReportedOnStderr(const std::function<void()>& report) {
  testing::internal::CaptureStderr();
  report();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(ReportedTextTest, EscapesEveryControlCharacterAndKeepsTheRest) {
  struct Case {
    const char* What;
    std::string Text, Shown;
  };
  // These are shown as \xNN in lower-case hex: each byte below 0x20, DEL, a C1 control in UTF-8,
  // and every byte of a stray, overlong, cut or surrogate sequence. Valid UTF-8 text, including a
  // four-byte character, is kept.
  const Case cases[] = {
      {"plain", "http://h/a b.pdf?x=1&y=\"2\"", "http://h/a b.pdf?x=1&y=\"2\""},
      {"terminal title and clear", "a\x1b]0;owned\x07\x1b[2Jb", "a\\x1b]0;owned\\x07\\x1b[2Jb"},
      {"NUL", "a\0b"s, "a\\x00b"},
      {"line breaks and tab", "one\ntwo\r\tthree", "one\\x0atwo\\x0d\\x09three"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 control (CSI) as UTF-8", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
      {"UTF-8 text", "ñandú € 𝄞", "ñandú € 𝄞"},
      {"a byte outside UTF-8", "a\xff\x9b", "a\\xff\\x9b"},
      {"overlong ESC", "a\xc0\x9b", "a\\xc0\\x9b"},
      {"overlong three-byte ESC", "\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
      {"cut sequence at the end", "a\xe2\x82", "a\\xe2\\x82"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(ReportedText(c.Text), c.Shown);
  }
}

TEST(ReportedTextTest, ALongTextKeepsItsBeginningAndEndAndNamesItsLength) {
  const std::string exact(kReportedTextLimit, 'x');
  EXPECT_EQ(ReportedText(exact), exact) << "up to the limit nothing is cut";

  // 10 MiB is 10485760 characters, the count the marker must name. The ESC right after "begin"
  // checks that the kept beginning is escaped too.
  std::string line(10 * 1024 * 1024, 'm');
  line.replace(0, 6, "begin\x1b");
  line.replace(line.size() - 4, 4, "end]");
  const std::string shown = ReportedText(line);
  // The result stays under twice the limit because only a beginning, an end and the marker are
  // kept.
  EXPECT_LT(shown.size(), 2 * kReportedTextLimit);
  EXPECT_EQ(shown.rfind("begin\\x1bm", 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with("mmend]")) << shown;
  EXPECT_NE(shown.find("\u2026 (10485760 characters in all) \u2026"), std::string::npos) << shown;

  // Characters are counted, not bytes, and a cut never splits one.
  const std::string wide = ReportedText(std::string(400, 'a') + std::string(400 / 2 * 2, '\0'));
  EXPECT_NE(wide.find("(800 characters in all)"), std::string::npos) << wide;
  std::string accents;
  // Each "ñ" is two bytes, so 400 of them are 800 bytes but 400 characters, and both kept ends
  // start and stop on a whole "ñ".
  for (int i = 0; i < 400; ++i) accents += "ñ";
  const std::string cut = ReportedText(accents);
  EXPECT_NE(cut.find("(400 characters in all)"), std::string::npos);
  EXPECT_EQ(cut.rfind("ññ", 0), 0u);
  EXPECT_TRUE(cut.ends_with("ññ"));
}

TEST(ReportErrorTest, WritesOneLineWithContextAndMessageBothEscaped) {
  // The line is the program's name, the context and the message, each escaped and joined by ": ".
  // With no message, the context ends the line.
  EXPECT_EQ(ReportedOnStderr([] { ReportError("download of \x1b[31mred", "bad\nline"); }),
            "PelloryDadev: download of \\x1b[31mred: bad\\x0aline\n");
  EXPECT_EQ(ReportedOnStderr([] { ReportError("no context \x07"); }), "PelloryDadev: no context \\x07\n");
}

// The client's exceptions keep their whole message, so a NUL in a path no longer ends the
// report early (a path error keeps its closing "]").
TEST(ReportErrorTest, AnExceptionIsReportedWholeThroughTheCallbackGuard) {
  const std::string path = "http://h/a\0b\x1b.pdf"s;
  const std::string line = ReportedOnStderr([&] {
    // GuardCallback runs the callback and turns whatever it throws into one such line.
    GuardCallback("download", [&] { throw EInOutArgumentException("Invalid characters in path\n[" + path + "]", path); });
  });
  EXPECT_EQ(line, "PelloryDadev: download: Invalid characters in path\\x0a[http://h/a\\x00b\\x1b.pdf]\n");

  const EFOpenError error("Cannot open file \"a\0b\". gone"s);
  // A copy keeps the whole message, NUL included, as MessageOf reads it back.
  const EFOpenError copy = error;
  EXPECT_EQ(MessageOf(copy), "Cannot open file \"a\0b\". gone"s);

  EXPECT_EQ(ReportedOnStderr([] { GuardCallback("other", [] { throw std::runtime_error("plain \x1b"); }); }),
            "PelloryDadev: other: plain \\x1b\n");
  // A thrown value that is not an exception is reported as "unknown error".
  EXPECT_EQ(ReportedOnStderr([] { GuardCallback("odd", [] { throw 7; }); }), "PelloryDadev: odd: unknown error\n");
}
