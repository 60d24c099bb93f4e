// Part files: which names are the client's own, what the start-up clean-up removes and keeps,
// and the reservation a running download holds.
#include "platform/PartFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The accepted shapes in these cases are ".download-" with exactly six ASCII letters or digits, or
// ".fetch-" with exactly ten, then ".part" in lower case, with the leading dot required. Only the
// download shape may carry one ".wkdownload" after it.
TEST(PartFileName, OnlyTheClientsOwnShapes) {
  struct Case {
    const char* Name;
    bool IsPart;
  };
  const Case cases[] = {
      {".download-a1B2c3.part", true},
      {".download-a1B2c3.part.wkdownload", true},  // WebKit's file beside the client's
      {".fetch-0123456789.part", true},
      {".fetch-abcdefghiJ.part", true},
      {".download-a1B2c.part", false},    // one letter short
      {".download-a1B2c34.part", false},  // one too many
      {".download-a1-2c3.part", false},   // not a letter or digit
      {".download-a1B2c\x01.part", false},
      {".download-a1B2c3.part.bak", false},
      {".download-a1B2c3.PART", false},
      {"download-a1B2c3.part", false},
      {".download-a1B2c3.part.wkdownload.part", false},
      {".fetch-0123456789.part.wkdownload", false},  // the engine never writes a fetch
      {".fetch-012345678.part", false},
      {".fetch-0123456789ab.part", false},
      {".download-.part", false},
      {"", false},
      {"informe.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPartFileName(c.Name), c.IsPart) << c.Name;
}

// Gives each test a fresh temporary folder. Put writes a file into it, Run sweeps it and returns
// the reported lines, each ended by a newline, and Has uses symlink_status, so a link counts as
// present even when it dangles.
class PartFileCleanUp : public testing::Test {
 protected:
  void Put(const std::string& name, std::string_view content = "left over") {
    WriteFile(Folder.Path() / name, content);
  }
  std::string Run() {
    std::string said;
    RemoveLeftoverPartFiles(Folder.Path(), [&](std::string_view line) { said += std::string(line) + "\n"; });
    return said;
  }
  bool Has(const std::string& name) const { return fs::exists(fs::symlink_status(Folder.Path() / name)); }
  testsupport::TempDir Folder;
};

TEST_F(PartFileCleanUp, RemovesLeftoversAndNothingElse) {
  for (const char* name : {".download-a1B2c3.part", ".download-a1B2c3.part.wkdownload", ".fetch-0123456789.part",
                           ".download-zZ9yY8.part.wkdownload"})
    Put(name);
  for (const char* name : {"informe.pdf", ".download-a1B2c.part", ".profile", "download-a1B2c3.part"})
    Put(name, "mine");
  fs::create_directory(Folder.Path() / ".download-qqqqqq.part");  // a folder of that name is not the client's
  // Part files are looked for only directly in the folder, so the one inside "sub" must survive.
  fs::create_directory(Folder.Path() / "sub");
  WriteFile(Folder.Path() / "sub" / ".download-a1B2c3.part", "in a sub-folder");
  testsupport::TempDir elsewhere;
  WriteFile(elsewhere.Path() / "target.txt", "pointed at");
  // A link with a fetch-shaped name: the sweep removes the link, and its target outside the folder
  // must stay untouched.
  fs::create_symlink(elsewhere.Path() / "target.txt", Folder.Path() / ".fetch-LINKLINK00.part");

  // An empty string means the sweep reported nothing, not even for the entries it kept.
  EXPECT_EQ(Run(), "");
  for (const char* name : {".download-a1B2c3.part", ".download-a1B2c3.part.wkdownload", ".fetch-0123456789.part",
                           ".download-zZ9yY8.part.wkdownload", ".fetch-LINKLINK00.part"})
    EXPECT_FALSE(Has(name)) << name;
  for (const char* name : {"informe.pdf", ".download-a1B2c.part", ".profile", "download-a1B2c3.part"})
    EXPECT_EQ(ReadFile(Folder.Path() / name), "mine") << name;
  EXPECT_TRUE(fs::is_directory(Folder.Path() / ".download-qqqqqq.part"));
  EXPECT_EQ(ReadFile(Folder.Path() / "sub" / ".download-a1B2c3.part"), "in a sub-folder");
  EXPECT_EQ(ReadFile(elsewhere.Path() / "target.txt"), "pointed at") << "a link's target is never touched";
}

TEST_F(PartFileCleanUp, KeepsThePartFilesOfARunningClient) {
  // Another client of the same bundle is writing: its part file, the engine's file beside it,
  // and a fetch it holds, stay; the leftovers go.
  TReservedPartFile running((Folder.Path() / "informe.pdf").string());
  const std::string runningName = fs::path(running.Path()).filename().string();
  Put(runningName + ".wkdownload", "the engine writing");
  Put(".fetch-HELDHELD00.part", "a fetch on its way");
  // An open descriptor on the fetch file is passed to HoldPartFile; the second sweep removes the
  // file once that descriptor is closed.
  const int fetchFd = ::open((Folder.Path() / ".fetch-HELDHELD00.part").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fetchFd, 0);
  HoldPartFile(fetchFd);
  Put(".download-dead00.part");
  Put(".download-dead00.part.wkdownload");

  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(Has(runningName));
  EXPECT_TRUE(Has(runningName + ".wkdownload"));
  EXPECT_TRUE(Has(".fetch-HELDHELD00.part"));
  EXPECT_FALSE(Has(".download-dead00.part"));
  EXPECT_FALSE(Has(".download-dead00.part.wkdownload"));

  ::close(fetchFd);  // the other client has ended
  // Keep gives up the hold without deleting the file, so the next sweep treats it, and the file
  // beside it, as leftovers.
  running.Keep();
  Run();
  EXPECT_FALSE(Has(runningName));
  EXPECT_FALSE(Has(runningName + ".wkdownload"));
  EXPECT_FALSE(Has(".fetch-HELDHELD00.part"));
}

TEST_F(PartFileCleanUp, AMissingFolderIsNoError) {
  bool said = false;
  RemoveLeftoverPartFiles(Folder.Path() / "missing", [&](std::string_view) { said = true; });
  EXPECT_FALSE(said);
}

TEST_F(PartFileCleanUp, APartFileThatCannotBeRemovedIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove files from a read-only folder";
  Put(".fetch-0123456789.part");
  // The folder keeps read and search but loses write, so removing the part file fails and the
  // report must give its name and the system's error text.
  fs::permissions(Folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string said = Run();
  // Write permission is restored before any check, so a failed expectation still leaves the folder
  // removable.
  fs::permissions(Folder.Path(), fs::perms::owner_all);
  EXPECT_NE(said.find(".fetch-0123456789.part"), std::string::npos) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
}

TEST(ReservedPartFile, IsAnEmptyPartFileBesideItsTargetRemovedUnlessKept) {
  testsupport::TempDir folder;
  const std::string target = (folder.Path() / "informe.pdf").string();
  std::string path;
  {
    // Two reservations for one target get different names in the target's folder, and each is an
    // empty file of the client's shape.
    TReservedPartFile first(target);
    TReservedPartFile second(target);
    path = first.Path();
    const std::string secondPath = second.Path();
    EXPECT_NE(path, secondPath);
    EXPECT_EQ(fs::path(path).parent_path(), folder.Path());
    EXPECT_TRUE(IsPartFileName(fs::path(path).filename().string())) << path;
    EXPECT_EQ(fs::file_size(path), 0u);
    WriteFile(secondPath + ".wkdownload", "the engine's, left when it died");
    // Release deletes the part file and the engine's file beside it at once and empties Path,
    // while the first reservation stays untouched.
    second.Release();
    EXPECT_FALSE(fs::exists(secondPath));
    EXPECT_FALSE(fs::exists(secondPath + ".wkdownload"));
    EXPECT_EQ(second.Path(), "");
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path)) << "removed when it goes";
  {
    TReservedPartFile kept(target);
    path = kept.Path();
    kept.Keep();
  }
  EXPECT_TRUE(fs::exists(path));
  // A reservation in a folder that does not exist throws std::runtime_error instead of returning
  // an unusable path.
  EXPECT_THROW(TReservedPartFile((folder.Path() / "missing" / "x.pdf").string()), std::runtime_error);
}

TEST(ReservedPartFile, GetsThePermissionsOfANewFile) {
  testsupport::TempDir folder;
  // umask 027 turns the usual 0666 of a new file into 0640, the mode expected below. The old mask
  // is put back right after the constructor so no other step runs under it.
  const mode_t old = ::umask(027);
  TReservedPartFile reserved((folder.Path() / "x.pdf").string());
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(reserved.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
