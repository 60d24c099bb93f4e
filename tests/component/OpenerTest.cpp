/*
 * Tests OpenWithSystemOpener against a shell script named kSystemOpenerCommand, placed in a fresh
 * bin directory at the front of PATH. The script writes its argument count and arguments to a .tmp
 * file, then renames it to the record path, so a half-written record is never read. Each test sets
 * the script's delay and exit status through environment variables. It then checks the record,
 * what was written to stderr, and whether the GLib main loop kept running.
 */
#include "platform/Opener.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A stand-in opener, first on PATH, that records its argument count and arguments NUL-separated
// (so blanks and line breaks survive), after an optional pause, then ends with a chosen status.
constexpr char kStandIn[] = R"(#!/bin/sh
sleep "${PD_OPENER_DELAY:-0}"
{ printf '%s\0' "$#"; for a in "$@"; do printf '%s\0' "$a"; done; } > "$PD_OPENER_RECORD.tmp"
mv "$PD_OPENER_RECORD.tmp" "$PD_OPENER_RECORD"
exit "${PD_OPENER_STATUS:-0}"
)";

class OpenerTest : public ::testing::Test {
 protected:
  OpenerTest() {
    fs::create_directory(Dir.Path() / "bin");
    const fs::path script = Dir.Path() / "bin" / kSystemOpenerCommand;
    testsupport::WriteFile(script, kStandIn);
    // Without the execute bit, the PATH search would pass over the script.
    fs::permissions(script, fs::perms::owner_all);
  }

  // What the stand-in received: its argument count, then each argument; empty when it did not run.
  std::vector<std::string> Recorded() const {
    if (!fs::exists(Record)) return {};
    const std::string bytes = testsupport::ReadFile(Record);
    std::vector<std::string> fields;
    // Example: "1\0abc\0" splits into "1" and "abc". For "1\0\0", the empty field between the two
    // NULs gives "", so an empty argument still shows up.
    for (size_t start = 0; start < bytes.size();) {
      const size_t end = bytes.find('\0', start);
      fields.push_back(bytes.substr(start, end - start));
      start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return fields;
  }

  // Members initialise in declaration order: Record and Path need Dir, and PathEnv keeps Path's
  // c_str(), so Path is declared before it and outlives it.
  testsupport::TempDir Dir;
  const fs::path Record = Dir.Path() / "record";
  const std::string Path = (Dir.Path() / "bin").string() + ":" + std::getenv("PATH");
  testsupport::ScopedEnv PathEnv{"PATH", Path.c_str()};
  testsupport::ScopedEnv RecordEnv{"PD_OPENER_RECORD", Record.c_str()};
};

}  // namespace

TEST_F(OpenerTest, PassesTheTextUnchangedAsTheOneArgument) {
  const std::string ran = (Dir.Path() / "ran").string();
  const std::string texts[] = {
      "/home/ana/Mis documentos/informe final.pdf",
      "/home/ana/A\xC3\xB1o/\xC3\xB1"
      "and\xC3\xBA caf\xC3\xA9.pdf",
      "/tmp/say \"hello\".pdf",
      "$HOME/a.pdf",
      "`touch " + ran + "`",
      "$(touch " + ran + ")",
      "C:\\dir\\file.pdf\\",
      "https://example.com/a?x=1&y=2;z=3|4",
      "line one\nline two\ttab",
      "",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // The file is removed first, so a record left by the previous text cannot pass for this one.
    fs::remove(Record);
    OpenWithSystemOpener(text);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", text}));
  }
  // The file would exist only if a shell had run the backquoted or $( ) command inside the text.
  EXPECT_FALSE(fs::exists(ran));
}

TEST_F(OpenerTest, WaitsForTheOpenerAndDropsItsExitStatus) {
  const testsupport::ScopedEnv delay("PD_OPENER_DELAY", "0.3");
  const testsupport::ScopedEnv status("PD_OPENER_STATUS", "4");
  ::testing::internal::CaptureStderr();
  OpenWithSystemOpener("/no/such/file.pdf");
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "/no/such/file.pdf"}));
  // Exit status 4 must produce no report.
  EXPECT_EQ(reported, "");
}

TEST_F(OpenerTest, MainLoopKeepsTurningWhileTheOpenerRuns) {
  const testsupport::ScopedEnv delay("PD_OPENER_DELAY", "0.5");
  int ticks = 0;
  const guint source = g_timeout_add(
      5,
      [](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  OpenWithSystemOpener("/tmp/a.pdf");
  g_source_remove(source);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "/tmp/a.pdf"})) << "returned only once the opener had ended";
  // The timer fires every 5 ms, so the 0.5 s wait gives about 100 ticks; at least 10 shows the
  // loop ran during the wait.
  EXPECT_GE(ticks, 10) << "about 100 ticks in half a second when the loop turns";
}

TEST_F(OpenerTest, TextHoldingNulRunsNothingAndIsReported) {
  ::testing::internal::CaptureStderr();
  // The explicit length 12 keeps the NUL and the "b.pdf" after it in the string.
  OpenWithSystemOpener(std::string("/tmp/a\0b.pdf", 12));
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Recorded(), std::vector<std::string>{});
  // rfind at position 0 succeeds only when the report starts with the prefix.
  EXPECT_EQ(reported.rfind("PelloryDadev: ", 0), 0u) << reported;
}

TEST_F(OpenerTest, MissingOpenerIsReportedByNameAndTheCallReturns) {
  const fs::path empty = Dir.Path() / "empty";
  fs::create_directory(empty);
  // This PATH holds only an empty directory, so the script cannot be found.
  const testsupport::ScopedEnv path("PATH", empty.c_str());
  ::testing::internal::CaptureStderr();
  OpenWithSystemOpener("/tmp/a.pdf");
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reported, std::string("PelloryDadev: system opener: the program \"") + kSystemOpenerCommand +
                          "\" is missing: no " + kSystemOpenerCommand +
                          " on the search path (PATH); nothing was opened\n");
}

// Once the application is ending, the wait for a long-running opener returns at once and the
// opener runs on by itself; no opener is started any more.
TEST_F(OpenerTest, TerminationEndsTheWaitAndLeavesTheOpenerRunning) {
  const testsupport::ScopedEnv delay("PD_OPENER_DELAY", "2");
  const guint source = g_timeout_add(
      100,
      [](gpointer) -> gboolean {
        BeginTermination();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  OpenWithSystemOpener("/tmp/first.pdf");
  EXPECT_TRUE(Terminating()) << "returned before the termination";
  // An empty record shows the call returned before the 2 s sleep ended.
  EXPECT_EQ(Recorded(), std::vector<std::string>{}) << "the wait lasted until the opener ended";
  OpenWithSystemOpener("/tmp/second.pdf");
  // The first opener, left alone, still ends and records its one call.
  for (int i = 0; i < 100 && Recorded().empty(); ++i) g_usleep(50'000);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "/tmp/first.pdf"}));
  // If Terminating() is true, the timer has fired and already removed itself by returning
  // G_SOURCE_REMOVE.
  if (!Terminating()) g_source_remove(source);
}
