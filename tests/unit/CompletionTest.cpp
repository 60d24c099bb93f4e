/*
 * Table tests for the completion rules: which action an ended download gets from the end of its
 * name, which name a fetched link is saved under, and whether an action file's first line is
 * opened as a link or fetched. The expected results show that matching is case-sensitive, looks
 * only at the name's end or anywhere in the line, and treats an empty marker as matching nothing.
 * The last test goes through the text-file reader, so it also fixes which line counts as first for
 * CRLF, UTF-16 and a leading line break.
 */
#include "forms/rules/Completion.h"

#include <gtest/gtest.h>

#include "platform/TextFile.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr std::string_view kMessaging = "api.messaging.example";
constexpr std::string_view kCallback = "/oauth2/callback";

}  // namespace

TEST(CompletionTest, DispatchGoesByTheEndOfTheDownloadName) {
  struct Case {
    std::string_view Name;
    TCompletionAction Action;
  };
  // Only the exact suffix counts: reprint.pdf still ends in print.pdf, while a change of case at
  // the end falls back to Open.
  const Case cases[] = {
      {"/S/print.pdf", TCompletionAction::Print},
      {"/S/reprint.pdf", TCompletionAction::Print},
      {"/S/Print.pdf", TCompletionAction::Open},
      {"/S/print.PDF", TCompletionAction::Open},
      {"/S/paction.txt", TCompletionAction::RunActionFile},
      {"/S/mypaction.txt", TCompletionAction::RunActionFile},
      {"/S/Paction.txt", TCompletionAction::Open},
      {"/S/download.pdf", TCompletionAction::Open},
      {"/S/report.docx", TCompletionAction::Open},
      {"", TCompletionAction::Open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CompletionActionFor(c.Name), c.Action);
  }
}

TEST(CompletionTest, LinkFileNameIsTheTextAfterTheLastSlash) {
  struct Case {
    std::string_view Url, Name;
  };
  // The cut is at the last slash anywhere, query and fragment included, and nothing is decoded; a
  // trailing slash leaves an empty name.
  const Case cases[] = {
      {"https://h/files/report.pdf", "report.pdf"},
      {"https://h/get.php?id=7", "get.php?id=7"},
      {"https://h/get?f=a/b.pdf", "b.pdf"},
      {"https://h/a.pdf#page=2", "a.pdf#page=2"},
      {"https://h/my%20file.pdf", "my%20file.pdf"},
      {"https://h.example", "h.example"},
      {"https://h/dir/", ""},
      {"report.pdf", "report.pdf"},
      {"", ""},
      {"https://h/a\\b:c", "a\\b:c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    EXPECT_EQ(LinkFileName(c.Url), c.Name);
  }
}

TEST(CompletionTest, ActionLineOpensMarkedLinksAndFetchesTheRest) {
  struct Case {
    std::string_view Line;
    TActionLineAction Action;
  };
  const Case cases[] = {
      {"https://api.messaging.example/send?x=1", TActionLineAction::OpenLink},
      {"  see https://api.messaging.example.net/x  ", TActionLineAction::OpenLink},  // in the middle
      {"https://svc.example/oauth2/callback?code=1", TActionLineAction::OpenLink},
      {"https://API.MESSAGING.example/send", TActionLineAction::FetchThenOpen},  // case counts
      {"https://svc.example/OAuth2/Callback", TActionLineAction::FetchThenOpen},
      {"https://svc.example/files/report.pdf", TActionLineAction::FetchThenOpen},
      {"", TActionLineAction::FetchThenOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(ActionLineActionFor(c.Line, kMessaging, kCallback), c.Action);
  }
}

TEST(CompletionTest, AnEmptyMarkerMatchesNothing) {
  // Every line contains the empty string, so these cases show that an empty marker is skipped
  // rather than searched for.
  EXPECT_EQ(ActionLineActionFor("https://h/a.pdf", "", ""), TActionLineAction::FetchThenOpen);
  EXPECT_EQ(ActionLineActionFor("", "", ""), TActionLineAction::FetchThenOpen);
  EXPECT_EQ(ActionLineActionFor("https://h/oauth2/callback", "", kCallback), TActionLineAction::OpenLink);
  EXPECT_EQ(ActionLineActionFor("https://api.messaging.example/", kMessaging, ""), TActionLineAction::OpenLink);
}

TEST(CompletionTest, OnlyTheFirstLineOfAnActionFileDecides) {
  struct Case {
    const char* Name;
    std::string_view Bytes;
    TActionLineAction Action;
  };
  using namespace std::string_view_literals;
  // The UTF-16 case starts with a little-endian byte order mark, and the leading line break case
  // shows that an empty first line decides, not the first non-empty one.
  const Case cases[] = {
      {"marker on the second line only", "https://h/files/a.pdf\r\nhttps://api.messaging.example/x\r\n",
       TActionLineAction::FetchThenOpen},
      {"marker on the first line", "https://api.messaging.example/x\nhttps://h/files/a.pdf",
       TActionLineAction::OpenLink},
      {"UTF-16 first line with the callback", "\xFF\xFE/\0o\0a\0u\0t\0h\0" "2\0/\0c\0a\0l\0l\0b\0a\0" "c\0k\0\r\0\n\0"sv,
       TActionLineAction::OpenLink},
      {"leading line break", "\nhttps://api.messaging.example/x", TActionLineAction::FetchThenOpen},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteFile(dir.Path() / "paction.txt", c.Bytes);
    TStringList list;
    list.LoadFromFile((dir.Path() / "paction.txt").string());
    // ASSERT ends the case before list[0] is read from an empty list.
    ASSERT_GT(list.Count(), 0);
    EXPECT_EQ(ActionLineActionFor(list[0], kMessaging, kCallback), c.Action);
  }
}
