/*
 * Tests the text-file layer along the path a file takes: DecodeTextBytes turns raw bytes into
 * UTF-8 according to the byte order mark, SplitTextLines cuts that text into lines, and
 * TStringList::LoadFromFile reads a file from disk through both. Each table-driven test runs its
 * cases under SCOPED_TRACE, so a failing case names itself. The last test checks that a path that
 * cannot be opened or read raises EFOpenError, with a message that ends in the system's text for
 * the expected errno.
 */
#include "platform/TextFile.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/support/TestSupport.h"

using namespace std::string_view_literals;
using Lines = std::vector<std::string>;

namespace {

// Expected output for input the decoder rejects. A truncated UTF-8 sequence gives one copy for its
// whole prefix, while an overlong form, an encoded surrogate or a value out of range gives one
// copy per byte: two, three and four in the cases below.
const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

TEST(TextFileTest, DecodeTextBytesFollowsTheByteOrderMark) {
  struct Case {
    const char* Name;
    std::string_view Bytes;
    std::string Text;
  };
  // Literals with a NUL inside need the sv suffix, or the string_view would stop at the first zero
  // byte; "a\0b" would be just "a". The lone-high-surrogate literal is split in two so that "a" is
  // not read as one more hex digit of the \xD8 escape.
  const Case cases[] = {
      {"no mark: UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBFok", "ok"},
      {"UTF-16 LE", "\xFF\xFEh\0\xE9\0"sv, "h\xC3\xA9"},
      {"UTF-16 BE", "\xFE\xFF\0h\0\xE9"sv, "h\xC3\xA9"},
      {"UTF-16 LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"sv, "\xF0\x9F\x98\x80"},
      {"UTF-16 BE surrogate pair", "\xFE\xFF\xD8\x3D\xDE\x00"sv, "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "\xFF\xFE\x3D\xD8" "a\0"sv, kReplacement + "a"},
      {"lone low surrogate", "\xFF\xFE\x00\xDEx\0"sv, kReplacement + "x"},
      {"high surrogate at the end", "\xFF\xFEx\0\x3D\xD8"sv, "x" + kReplacement},
      {"odd trailing byte", "\xFF\xFEx\0y"sv, "x" + kReplacement},
      {"UTF-8 mark wins over later bytes", "\xEF\xBB\xBF\xFF\xFE"sv, kReplacement + kReplacement},
      {"mark only", "\xFE\xFF", ""},
      {"mark not at the start is text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"stray continuation byte", "a\x80z", "a" + kReplacement + "z"},
      {"truncated sequence keeps what follows", "\xE2\x82z", kReplacement + "z"},
      {"overlong form", "\xC0\xAF", kReplacement + kReplacement},
      {"encoded surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"NUL stays", "a\0b"sv, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeTextBytes(c.Bytes), c.Text);
  }
}

// A single break at the end closes the last line without opening an empty one, so "a\n" gives one
// line. Still, "\n" alone gives one empty line, and "a\r\n\r\n" keeps the empty second line.
TEST(TextFileTest, SplitTextLinesBreaksAtCrLfAndCrLf) {
  struct Case {
    std::string_view Text;
    Lines Expected;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"\n", {""}},
      {"\na", {"", "a"}},
      {"a\r\n\r\n", {"a", ""}},
      {" a \t", {" a \t"}},  // nothing trimmed
  };
  for (const auto& c : cases) {
    // PrintToString quotes the text and escapes its control characters, so the CR and LF cases
    // stay readable in a failure trace.
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(SplitTextLines(c.Text), c.Expected);
  }
}

TEST(TextFileTest, StringListReadsActionFilesInEveryEncoding) {
  struct Case {
    const char* Name;
    std::string_view Bytes;
    Lines Expected;
  };
  const Case cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBFhttps://h/a.pdf\nsecond", {"https://h/a.pdf", "second"}},
      {"UTF-16 LE with CR LF", "\xFF\xFEu\0r\0l\0\r\0\n\0x\0"sv, {"url", "x"}},
      {"UTF-16 BE with CR LF", "\xFE\xFF\0u\0r\0l\0\r\0\n\0x"sv, {"url", "x"}},
      {"UTF-8 without mark", "l\xC3\xADnea\r\n", {"l\xC3\xADnea"}},
      {"empty file", "", {}},
      {"bare UTF-8 mark", "\xEF\xBB\xBF", {}},
      {"bare UTF-16 mark", "\xFF\xFE", {}},
      {"leading line break", "\nhttps://h/a", {"", "https://h/a"}},
      {"CR only", "one\rtwo", {"one", "two"}},
      {"LF only", "one\ntwo\n", {"one", "two"}},
      {"invalid bytes", "a\xFFz", {"a" + kReplacement + "z"}},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case writes to the same file name, so each write replaces the previous case's bytes.
    const auto file = dir.Path() / "paction.txt";
    testsupport::WriteFile(file, c.Bytes);
    TStringList list;
    // Seeding the list first proves that LoadFromFile replaces earlier contents rather than
    // appending to them. Without it, the empty-file case would pass on a list that was never
    // touched.
    list.SetText("left over from before");
    list.LoadFromFile(file.string());
    // This is a fatal check, so the loop below never indexes Expected past its end.
    ASSERT_EQ(list.Count(), static_cast<int>(c.Expected.size()));
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], c.Expected[static_cast<size_t>(i)]);
  }
}

TEST(TextFileTest, StringListRaisesFileOpenErrorForMissingOrUnreadableFiles) {
  testsupport::TempDir dir;
  struct Case {
    std::string Path;
    int Error;
  };
  const Case cases[] = {
      {(dir.Path() / "missing.txt").string(), ENOENT},
      {dir.Str(), EISDIR},  // a folder can be opened but not read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TStringList list;
    try {
      list.LoadFromFile(c.Path);
      // Reached only if LoadFromFile returns normally. An exception of another type escapes the
      // catch and fails the test on its own.
      ADD_FAILURE() << "no EFOpenError";
    } catch (const EFOpenError& error) {
      // The message is built from the quoted path plus strerror of the expected errno, so it
      // follows the platform's wording for that error.
      EXPECT_EQ(error.what(), "Cannot open file \"" + c.Path + "\". " + std::strerror(c.Error));
    }
  }
}
