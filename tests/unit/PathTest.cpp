/*
 * Checks the path helpers: the control-character test and the error it raises, splitting a file
 * name and extension on "/", and joining a folder and a name. It also covers a suffix test that
 * respects UTF-8 characters and turning a relative path into one under the current folder.
 * ExpectPathError returns the raised path error so its fields can be checked, and
 * ScopedCurrentFolder changes the working folder for one test.
 */
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Exceptions.h"
#include "tests/support/TestSupport.h"

using namespace std::string_view_literals;

namespace {

// Runs `action` and returns the path error it raised; fails the test when none was raised.
template <typename Action>
EInOutArgumentException ExpectPathError(Action action) {
  try {
    action();
  } catch (const EInOutArgumentException& error) {
    return error;
  }
  // ADD_FAILURE records the failure but does not stop the test, so an error is still returned for
  // the caller's checks.
  ADD_FAILURE() << "no EInOutArgumentException";
  return EInOutArgumentException("", "");
}

}  // namespace

TEST(PathTest, ControlCharactersAnywhereAreRejectedWithTheStringInTheMessage) {
  // The sv literals keep the NUL inside "a\0b"; a plain string literal turned into a string_view
  // would stop at it.
  const std::string_view bad[] = {"\t"sv, "a\nb"sv, "a\0b"sv, "end\x1f"sv, "\rstart"sv};
  for (const auto s : bad) {
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    const auto error = ExpectPathError([&] { TPath::CheckPathChars(s); });
    const std::string message = "Invalid characters in path\n[" + std::string(s) + "]";
    // what() is a C string, so a NUL in the path ends it there; Path keeps the whole string.
    EXPECT_EQ(error.what(), message.substr(0, message.find('\0')));
    EXPECT_EQ(error.Path, std::string(s));
  }
}

TEST(PathTest, PrintableAndNonAsciiCharactersPass) {
  // DEL (0x7f), backslash, non-ASCII UTF-8 bytes and the empty string all pass, unlike the control
  // bytes tested above.
  for (const auto s : {""sv, " "sv, "/a b/c?d#e"sv, "\x7f"sv, "Caf\xC3\xA9"sv, "\\:*"sv}) {
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    EXPECT_NO_THROW(TPath::CheckPathChars(s));
  }
}

TEST(PathTest, FileNameIsTheTextAfterTheLastSlash) {
  struct Case {
    std::string_view Path, FileName, WithoutExtension;
  };
  // The extension runs from the last "." of the file name: ".profile" leaves "", "x." leaves "x",
  // and a "." in a folder, as in "/a.b/c", is ignored.
  const Case cases[] = {
      {"/files/report.pdf", "report.pdf", "report"},
      {"/archive.tar.gz", "archive.tar.gz", "archive.tar"},
      {"report", "report", "report"},
      {"/files/", "", ""},
      {"/.profile", ".profile", ""},
      {"/a.b/c", "c", "c"},
      {"/get?f=a/b.c", "b.c", "b"},
      {"C:\\dir\\x.txt", "C:\\dir\\x.txt", "C:\\dir\\x"},  // only "/" separates
      {"/x.", "x.", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(TPath::GetFileName(c.Path), c.FileName);
    EXPECT_EQ(TPath::GetFileNameWithoutExtension(c.Path), c.WithoutExtension);
  }
}

TEST(PathTest, FileNameWithoutExtensionTestsTheWholePathButNotAnEmptyOne) {
  EXPECT_EQ(TPath::GetFileNameWithoutExtension(""), "");
  // The whole input is tested, not only its file name, so a tab in the host raises the error; an
  // empty input returns "" with no error.
  const auto error = ExpectPathError([] { TPath::GetFileNameWithoutExtension("http://ho\tst/a.pdf"); });
  EXPECT_EQ(error.Path, "http://ho\tst/a.pdf");
}

TEST(PathTest, CombineJoinsWithExactlyOneSlash) {
  struct Case {
    std::string_view Folder, Name, Result;
  };
  // A "/" is added only when the folder is non-empty and does not already end in one. An empty
  // name returns the folder as it is, untested.
  const Case cases[] = {
      {"/a/", "b.txt", "/a/b.txt"},
      {"/a", "b.txt", "/a/b.txt"},
      {"", "b.txt", "b.txt"},
      {"/a/", "", "/a/"},
      {"/a/\n", "", "/a/\n"},  // an empty name tests nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Folder)) + " + " + std::string(c.Name));
    EXPECT_EQ(TPath::Combine(c.Folder, c.Name), c.Result);
  }
}

TEST(PathTest, CombineTestsTheFolderBeforeTheName) {
  // With both strings bad the folder is named; with only the name bad, the name is.
  EXPECT_EQ(ExpectPathError([] { TPath::Combine("/a\t/", "b\n"); }).Path, "/a\t/");
  EXPECT_EQ(ExpectPathError([] { TPath::Combine("/a/", "b\n"); }).Path, "b\n");
}

// The comparison is byte for byte, so letter case counts, and an empty suffix matches any text.
TEST(PathTest, EndsWithTextCountsLetterCaseAndWholeCharacters) {
  struct Case {
    std::string_view Text, Suffix;
    bool Ends;
  };
  const Case cases[] = {
      {"/x/print.pdf", "print.pdf", true},
      {"/x/reprint.pdf", "print.pdf", true},
      {"print.pdf", "print.pdf", true},
      {"/x/Print.pdf", "print.pdf", false},
      {"/x/print.PDF", "print.pdf", false},
      {"rint.pdf", "print.pdf", false},
      {"", "", true},
      {"abc", "", true},
      {"", "a", false},
      // "\x80\x81" is the tail of the 3-byte U+2001; a match that splits a character is none.
      {"x\xE2\x80\x81", "\x80\x81", false},
      {"x\xE2\x80\x81", "\xE2\x80\x81", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)) + " / " + testing::PrintToString(std::string(c.Suffix)));
    EXPECT_EQ(EndsWithText(c.Text, c.Suffix), c.Ends);
  }
}

namespace {

// Makes `folder` the current folder for the life of the object.
class ScopedCurrentFolder {
 public:
  // FOld is taken before the change so the destructor can go back to it; copying is deleted so
  // only one object restores it.
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) : FOld(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(FOld); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path FOld;
};

}  // namespace

TEST(PathTest, FullPathFollowsTheCurrentFolderAndKeepsWhatOnlyTheFileSystemCanResolve) {
  testsupport::TempDir dir;
  ScopedCurrentFolder inside(dir.Path());
  // The system's spelling of the current folder can differ from dir.Path(), for instance through a
  // linked folder, so the expectations are built from it.
  const std::string here = std::filesystem::current_path().string();  // as the system spells it
  struct Case {
    std::string_view Path, Full;
  };
  // Doubled slashes and "." parts are removed while ".." is kept: "a//b/./c" gives here +
  // "/a/b/c", "./" gives here + "/", and "." gives here alone.
  const Case cases[] = {
      {"PelloryDadev.app/Contents/Resources/StartUp/f.pdf", "/PelloryDadev.app/Contents/Resources/StartUp/f.pdf"},
      {"./.download-AB12CD.part", "/.download-AB12CD.part"},  // "./PelloryDadev" gives the folder "./"
      {"./", "/"},
      {".", ""},
      {"a//b/./c", "/a/b/c"},
      {"../links/x.pdf", "/../links/x.pdf"},  // ".." is the file system's to resolve
      {"dir/", "/dir/"},
      {"Caf\xC3\xA9 \"$`\\.pdf", "/Caf\xC3\xA9 \"$`\\.pdf"},  // any other character as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Path));
    EXPECT_EQ(TPath::GetFullPath(c.Path), here + std::string(c.Full));
  }
  // Absolute and empty paths are left as they are: nothing is cleaned up or invented.
  for (const auto s : {"/a/./b//c/../d"sv, "/"sv, ""sv}) EXPECT_EQ(TPath::GetFullPath(s), s);
}

TEST(PathTest, FullPathFromTheRootFolderHasOneLeadingSlash) {
  ScopedCurrentFolder root("/");
  // From "/" the join adds no second slash, giving "/x/y" and not "//x/y".
  EXPECT_EQ(TPath::GetFullPath("x/y"), "/x/y");
  EXPECT_EQ(TPath::GetFullPath("./"), "/");
}

TEST(PathTest, FullPathFromARemovedCurrentFolderIsAnErrorNamingThePath) {
  testsupport::TempDir dir;
  const auto gone = dir.Path() / "gone";
  std::filesystem::create_directory(gone);
  ScopedCurrentFolder inside(gone);
  // The folder is removed while it is still current, so it can no longer be read. GetFullPath must
  // then fail with the relative path quoted in its message.
  std::filesystem::remove(gone);
  try {
    TPath::GetFullPath("StartUp/f.pdf");
    ADD_FAILURE() << "no error from a current folder that does not exist";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("\"StartUp/f.pdf\""), std::string::npos) << error.what();
  }
}
