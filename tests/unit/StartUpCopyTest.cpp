#include "platform/StartUpCopy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// A bundle-shaped folder with its two StartUp sources and a separate home folder.
class StartUpCopyTest : public testing::Test {
 protected:
  StartUpCopyTest()
      : Contents(FRoot.Path() / "Tool.app" / "Contents"),
        Resources(Contents / "Resources" / "StartUp"),
        MacOS(Contents / "MacOS" / "StartUp"),
        Home(FRoot.Path() / "home"),
        FHome("HOME", Home.c_str()) {
    fs::create_directories(Contents / "MacOS");
    fs::create_directories(Home);
  }

  void Put(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    WriteFile(file, content);
  }

  void Run() { RunStartUpCopy(Contents / "MacOS" / "Tool", Report); }

  testsupport::TempDir FRoot;
  const fs::path Contents, Resources, MacOS, Home;
  std::ostringstream Report;

 private:
  testsupport::ScopedEnv FHome;
};

std::string PasswdHome() {
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

TEST_F(StartUpCopyTest, MergesBothSourcesWithTheResourcesFolderFirst) {
  Put(Resources / "a.txt", "from resources");
  Put(Resources / "both.txt", "resources wins");
  Put(MacOS / "b.txt", "from macos");
  Put(MacOS / "both.txt", "macos loses");
  Run();
  EXPECT_EQ(ReadFile(Home / "a.txt"), "from resources");
  EXPECT_EQ(ReadFile(Home / "b.txt"), "from macos");
  EXPECT_EQ(ReadFile(Home / "both.txt"), "resources wins");
  EXPECT_EQ(Report.str(), "");
}

TEST_F(StartUpCopyTest, NeverReplacesWhatIsAlreadyInTheHomeFolder) {
  Put(Resources / "kept.txt", "new");
  Put(Resources / "sub" / "kept.txt", "new");
  Put(Home / "kept.txt", "old");
  Put(Home / "sub" / "kept.txt", "old");
  Put(Home / "sub" / "mine.txt", "mine");
  Run();
  EXPECT_EQ(ReadFile(Home / "kept.txt"), "old");
  EXPECT_EQ(ReadFile(Home / "sub" / "kept.txt"), "old");
  EXPECT_EQ(ReadFile(Home / "sub" / "mine.txt"), "mine");
  EXPECT_EQ(Report.str(), "");
}

TEST_F(StartUpCopyTest, ReproducesSubFoldersWithTheirFilesAndModes) {
  Put(Resources / "docs" / "deep" / "x.pdf", "pdf");
  Put(Resources / "tool.sh", "#!/bin/sh\n");
  fs::create_directories(Resources / "empty");
  fs::permissions(Resources / "tool.sh", fs::perms(0750));
  Run();
  EXPECT_EQ(ReadFile(Home / "docs" / "deep" / "x.pdf"), "pdf");
  EXPECT_TRUE(fs::is_directory(Home / "empty"));
  EXPECT_EQ(fs::status(Home / "tool.sh").permissions(), fs::perms(0750));
}

TEST_F(StartUpCopyTest, NeverPlacesDotEntriesDirectlyInTheHomeFolder) {
  Put(Resources / ".profile", "evil");
  Put(Resources / ".ssh" / "authorized_keys", "evil");
  Put(Resources / "app" / ".settings", "fine");
  fs::create_directories(Home / ".ssh");  // an existing dot folder is not merged into either
  Run();
  EXPECT_FALSE(fs::exists(Home / ".profile"));
  EXPECT_FALSE(fs::exists(Home / ".ssh" / "authorized_keys"));
  EXPECT_EQ(ReadFile(Home / "app" / ".settings"), "fine");
  EXPECT_NE(Report.str().find(".profile"), std::string::npos);
  EXPECT_NE(Report.str().find(".ssh"), std::string::npos);
}

TEST_F(StartUpCopyTest, AFileThatCannotBeCopiedIsReportedAndSkipped) {
  // Each of these fails for root as well as for an ordinary user.
  struct Case {
    const char* Name;
    std::function<void(const fs::path& source, const fs::path& home)> Provoke;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& source, const fs::path&) { ASSERT_EQ(mkfifo(source.c_str(), 0644), 0); }},
      {"dangling", [](const fs::path& source, const fs::path&) { fs::create_symlink("nowhere", source); }},
      {"folder-in-home",
       [](const fs::path& source, const fs::path& home) {
         WriteFile(source, "x");
         fs::create_directories(home / "folder-in-home");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TempDir source, home;
    WriteFile(source.Path() / "a-good.txt", "good");
    WriteFile(source.Path() / "z-good.txt", "good");
    c.Provoke(source.Path() / c.Name, home.Path());
    std::ostringstream report;
    MergeStartUpTree(source.Path(), home.Path(), report);
    EXPECT_EQ(ReadFile(home.Path() / "a-good.txt"), "good");
    EXPECT_EQ(ReadFile(home.Path() / "z-good.txt"), "good");
    EXPECT_FALSE(fs::is_regular_file(home.Path() / c.Name));
    const std::string text = report.str();
    EXPECT_NE(text.find(c.Name), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST_F(StartUpCopyTest, DoesNotFollowALinkStandingInTheWay) {
  const fs::path outside = FRoot.Path() / "outside";
  fs::create_directories(outside);
  Put(Resources / "sub" / "note.txt", "new");
  fs::create_directories(Home / "sub");
  fs::create_symlink(outside / "planted.txt", Home / "sub" / "note.txt");  // dangling
  Run();
  EXPECT_FALSE(fs::exists(outside / "planted.txt"));
  EXPECT_TRUE(fs::is_symlink(Home / "sub" / "note.txt"));
}

TEST_F(StartUpCopyTest, AFolderThatCannotBeCreatedIsPassedOverSilently) {
  Put(Resources / "blocked" / "inner.txt", "x");
  Put(Resources / "other.txt", "y");
  Put(Home / "blocked", "a file where the folder would go");
  Run();
  EXPECT_EQ(ReadFile(Home / "blocked"), "a file where the folder would go");
  EXPECT_EQ(ReadFile(Home / "other.txt"), "y");
  EXPECT_EQ(Report.str(), "");
}

TEST_F(StartUpCopyTest, MissingSourcesDoNothing) {
  Run();
  MergeStartUpTree(FRoot.Path() / "nowhere", Home, Report);
  EXPECT_TRUE(fs::is_empty(Home));
  EXPECT_EQ(Report.str(), "");
}

TEST_F(StartUpCopyTest, SurvivesALinkLoopInTheSource) {
  Put(Resources / "sub" / "f.txt", "f");
  fs::create_directory_symlink("..", Resources / "sub" / "loop");
  Run();
  EXPECT_EQ(ReadFile(Home / "sub" / "f.txt"), "f");
  EXPECT_TRUE(fs::is_empty(Home / "sub" / "loop"));
}

TEST(UserHomeFolderTest, UsesHomeAndFallsBackToTheUserDatabase) {
  const std::string passwdHome = PasswdHome();
  struct Case {
    const char* Home;  // null: unset
    std::string Expected;
  };
  const Case cases[] = {
      {"/some/where", "/some/where"},
      {nullptr, passwdHome},
      {"", passwdHome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Home ? c.Home : "(unset)");
    testsupport::ScopedEnv home("HOME", c.Home);
    EXPECT_EQ(UserHomeFolder().string(), c.Expected);
  }
}
