/*
 * Checks the start-up copy, which merges a bundle's two StartUp folders into the home folder, and
 * the choice of that home folder. RunStartUpCopy takes the executable's path, merges
 * Contents/Resources/StartUp and then Contents/MacOS/StartUp into the home folder, and passes
 * every problem as one line to a TStartUpReport callback. MergeStartUpTree does the same for one
 * given source and destination. The tests show that nothing in the home folder is replaced, links
 * in the bundle are reported and not followed, dot entries never go directly into the home folder,
 * and an unusable home folder stops the copy with one line.
 */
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

// Collects the start-up copy's lines, one per line of `out`.
TStartUpReport Into(std::ostringstream& out) {
  // The callback holds a reference to out, so the stream must outlive the copy it is given to.
  return [&out](std::string_view line) { out << line << '\n'; };
}

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A bundle-shaped folder with its two StartUp sources and a separate home folder.
class StartUpCopyTest : public testing::Test {
 protected:
  // Members are built in declaration order: FRoot comes first so the paths can use it, and FHome
  // comes last, pointing HOME at Home for the test's lifetime.
  StartUpCopyTest()
      : Contents(FRoot.Path() / "Tool.app" / "Contents"),
        Resources(Contents / "Resources" / "StartUp"),
        MacOS(Contents / "MacOS" / "StartUp"),
        Home(FRoot.Path() / "home"),
        FHome("HOME", Home.c_str()) {
    // Only Contents/MacOS and the home folder exist at first; each test makes the StartUp sources
    // it needs with Put.
    fs::create_directories(Contents / "MacOS");
    fs::create_directories(Home);
  }

  void Put(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    WriteFile(file, content);
  }

  void Run() { RunStartUpCopy(Contents / "MacOS" / "Tool", Into(Report)); }

  testsupport::TempDir FRoot;
  const fs::path Contents, Resources, MacOS, Home;
  std::ostringstream Report;

 private:
  testsupport::ScopedEnv FHome;
};

// Returns the current user's home folder from the user database, or an empty string when there is
// none.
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
  // Existing files are never replaced, so merging Resources first is what makes its both.txt win.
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
  // A mode other than the usual one, to show that the copy keeps it.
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
  // ".profile" and ".ssh" at the top are refused and reported, while ".settings" one level down is
  // copied.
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
  // Each case makes one entry that cannot be copied: a FIFO, a dangling link, or a file whose name
  // is already a folder in home.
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
    // MergeStartUpTree is called directly on a separate source and home, so the fixture's HOME
    // plays no part.
    MergeStartUpTree(source.Path(), home.Path(), Into(report));
    EXPECT_EQ(ReadFile(home.Path() / "a-good.txt"), "good");
    EXPECT_EQ(ReadFile(home.Path() / "z-good.txt"), "good");
    // Nothing of that name is copied as a file; in the last case the home's own folder stays.
    EXPECT_FALSE(fs::is_regular_file(home.Path() / c.Name));
    const std::string text = report.str();
    EXPECT_NE(text.find(c.Name), std::string::npos) << text;
    // There is exactly one line for the bad entry, and both good files are still copied, so one
    // failure does not stop the rest.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST_F(StartUpCopyTest, DoesNotFollowALinkStandingInTheWay) {
  const fs::path outside = FRoot.Path() / "outside";
  fs::create_directories(outside);
  Put(Resources / "sub" / "note.txt", "new");
  fs::create_directories(Home / "sub");
  // A dangling link sits at the name the copy would write; following it would create planted.txt
  // outside the home folder.
  fs::create_symlink(outside / "planted.txt", Home / "sub" / "note.txt");  // dangling
  Run();
  EXPECT_FALSE(fs::exists(outside / "planted.txt"));
  EXPECT_TRUE(fs::is_symlink(Home / "sub" / "note.txt"));
}

TEST_F(StartUpCopyTest, AFolderWhereTheHomeFolderHasSomethingElseIsReportedAndSkipped) {
  const fs::path outside = FRoot.Path() / "outside";
  fs::create_directories(outside);
  Put(Resources / "blocked" / "inner.txt", "x");
  Put(Resources / "dangling" / "inner.txt", "x");
  Put(Resources / "other.txt", "y");
  Put(Home / "blocked", "a file where the folder would go");
  // A dangling link sits where the folder would go; writing through it would create "made"
  // outside.
  fs::create_symlink(outside / "made", Home / "dangling");
  Run();
  EXPECT_EQ(ReadFile(Home / "blocked"), "a file where the folder would go");
  EXPECT_FALSE(fs::exists(outside / "made")) << "a dangling link is never written through";
  EXPECT_EQ(ReadFile(Home / "other.txt"), "y");
  const std::string text = Report.str();
  // There is one line each for "blocked" and "dangling", while other.txt is still copied.
  EXPECT_EQ(LineCount(text), 2u) << text;
  EXPECT_NE(text.find((Resources / "blocked").string() + " not copied to " + (Home / "blocked").string() +
                      ": an entry of that name exists and is not a folder"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find((Home / "dangling").string()), std::string::npos) << text;
}

// Whatever a link in the bundle's StartUp folders points to stays where it is: a folder (such
// as /etc), a file, a link inside a sub-folder, in either source.
TEST_F(StartUpCopyTest, LinksInsideTheBundleAreReportedAndNeverFollowed) {
  const fs::path outside = FRoot.Path() / "secrets";
  Put(outside / "shadow", "root:secret");
  Put(outside / "deep" / "key", "key");
  Put(Resources / "kept.txt", "copied");
  Put(MacOS / "kept-too.txt", "copied");
  fs::create_directory_symlink(outside, Resources / "etc");
  fs::create_symlink(outside / "shadow", Resources / "shadow");
  fs::create_directories(Resources / "sub");
  fs::create_directory_symlink(outside / "deep", Resources / "sub" / "deep");
  fs::create_symlink(outside / "shadow", MacOS / "passwd");
  fs::create_directory_symlink(Resources, MacOS / "again");  // a link within the bundle too
  Run();
  EXPECT_EQ(ReadFile(Home / "kept.txt"), "copied");
  EXPECT_EQ(ReadFile(Home / "kept-too.txt"), "copied");
  EXPECT_TRUE(fs::is_directory(Home / "sub"));
  // Each of the five links gives exactly one line ending in the same text, and nothing of its
  // name, not even a link, appears in home.
  for (const fs::path& name : {fs::path("etc"), fs::path("shadow"), fs::path("sub/deep"), fs::path("passwd"),
                               fs::path("again")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Home / name)));
    EXPECT_NE(Report.str().find((Home / name).string() + ": a symbolic link in the bundle is not followed"),
              std::string::npos)
        << Report.str();
  }
  EXPECT_EQ(LineCount(Report.str()), 5u) << Report.str();
}

// On the home side a linked folder is the user's own choice: merged into like a folder, its
// files still never replaced.
TEST_F(StartUpCopyTest, ALinkedFolderInTheHomeFolderIsMergedInto) {
  const fs::path elsewhere = FRoot.Path() / "elsewhere";
  Put(elsewhere / "kept.txt", "old");
  fs::create_directory_symlink(elsewhere, Home / "docs");
  Put(Resources / "docs" / "kept.txt", "new");
  Put(Resources / "docs" / "added.txt", "added");
  Run();
  // The link stays a link; new files go into the folder it points to, and the existing ones there
  // are kept.
  EXPECT_TRUE(fs::is_symlink(Home / "docs"));
  EXPECT_EQ(ReadFile(elsewhere / "kept.txt"), "old");
  EXPECT_EQ(ReadFile(elsewhere / "added.txt"), "added");
  EXPECT_EQ(Report.str(), "");
}

TEST_F(StartUpCopyTest, MissingSourcesDoNothing) {
  Run();
  // A source folder that does not exist is no error and reports nothing.
  MergeStartUpTree(FRoot.Path() / "nowhere", Home, Into(Report));
  EXPECT_TRUE(fs::is_empty(Home));
  EXPECT_EQ(Report.str(), "");
}

TEST_F(StartUpCopyTest, SurvivesALinkLoopInTheSource) {
  Put(Resources / "sub" / "f.txt", "f");
  // "loop" points back to Resources itself, inside the bundle, so it is reported once and not
  // followed, which keeps the walk from circling.
  fs::create_directory_symlink("..", Resources / "sub" / "loop");
  Run();
  EXPECT_EQ(ReadFile(Home / "sub" / "f.txt"), "f");
  EXPECT_FALSE(fs::exists(Home / "sub" / "loop"));
  EXPECT_EQ(LineCount(Report.str()), 1u) << Report.str();
}

TEST_F(StartUpCopyTest, NoUsableHomeFolderIsSaidInOneLineAndNothingIsCopied) {
  Put(Resources / "a.txt", "a");
  Put(Home / "file", "not a folder");
  // This nested setting overrides the fixture's HOME for the rest of the test.
  testsupport::ScopedEnv home("HOME", (Home / "file").c_str());
  Run();
  EXPECT_EQ(Report.str(), "no home folder to copy into, nothing copied: HOME (" + (Home / "file").string() +
                              ") is not a folder\n");
  EXPECT_FALSE(fs::exists(Home / "a.txt"));
}

TEST(ChooseHomeFolderTest, UsesHomeOrTheUserDatabaseAndSaysWhyNeitherWorks) {
  testsupport::TempDir root;
  const fs::path home = root.Path() / "home", database = root.Path() / "database", file = root.Path() / "file",
                 missing = root.Path() / "missing";
  fs::create_directories(home);
  fs::create_directories(database);
  WriteFile(file, "x");
  struct Case {
    const char* Home;  // null: unset
    fs::path DatabaseHome;
    fs::path Folder;
    std::string Problem;
  };
  // HOME wins when it is set and non-empty. Only when it is unset or empty is the user database's
  // folder tried, so an unusable HOME is a problem even beside a good database folder, as the file
  // and missing cases show.
  const Case cases[] = {
      {home.c_str(), database, home, ""},
      {nullptr, database, database, ""},
      {"", database, database, ""},
      {nullptr, "", "", "HOME is not set and the user database names no home folder for this user"},
      {"", "", "", "HOME is empty and the user database names no home folder for this user"},
      {file.c_str(), database, "", "HOME (" + file.string() + ") is not a folder"},
      {missing.c_str(), database, "", "HOME (" + missing.string() + ") cannot be used: No such file or directory"},
      {nullptr, file, "", "the user database's home folder (" + file.string() + ") is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Home ? c.Home : "(unset)") + " / " + c.DatabaseHome.string());
    // ChooseHomeFolder() below, with no arguments, is checked against the real HOME and user
    // database.
    const THomeFolderChoice choice = ChooseHomeFolder(c.Home, c.DatabaseHome);
    EXPECT_EQ(choice.Folder, c.Folder);
    EXPECT_EQ(choice.Problem, c.Problem);
  }
}

TEST(ChooseHomeFolderTest, AFolderThatCannotBeWrittenToIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to any folder";
  testsupport::TempDir root;
  const fs::path home = root.Path() / "locked";
  fs::create_directories(home);
  // The folder gets read and search only, no write. The mode goes back to 0755 before the checks
  // so the temporary folder can be removed.
  fs::permissions(home, fs::perms(0555));
  const THomeFolderChoice choice = ChooseHomeFolder(home.c_str(), "");
  fs::permissions(home, fs::perms(0755));
  EXPECT_EQ(choice.Folder, fs::path());
  EXPECT_EQ(choice.Problem, "HOME (" + home.string() + ") cannot be written to: Permission denied");
}

TEST(ChooseHomeFolderTest, ReadsHomeAndFallsBackToTheUserDatabase) {
  const std::string passwdHome = PasswdHome();
  const testsupport::TempDir home;
  const std::string homePath = home.Str();
  struct Case {
    const char* Home;  // null: unset
    std::string Expected;
  };
  const Case cases[] = {
      {homePath.c_str(), homePath},
      {nullptr, passwdHome},
      {"", passwdHome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Home ? c.Home : "(unset)");
    testsupport::ScopedEnv variable("HOME", c.Home);
    const THomeFolderChoice choice = ChooseHomeFolder();
    // A set, non-empty HOME must be used as it is; otherwise the result depends on this machine's
    // user database.
    if (c.Home && *c.Home) {
      EXPECT_EQ(choice.Folder.string(), c.Expected);
    } else {
      // The user database's folder, or why it cannot be used: never another folder.
      EXPECT_TRUE(choice.Folder.string() == c.Expected ||
                  choice.Problem.starts_with("the user database's home folder (" + c.Expected + ")"))
          << choice.Folder << " / " << choice.Problem;
    }
  }
}
