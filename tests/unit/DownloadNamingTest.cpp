/*
 * Checks how a download's target path is built from a folder, a URI and a MIME-type extension, and
 * when that target makes the client ask where to save. Each case in the first test goes through
 * DownloadTarget, then AsksWhereToSave, then ProposedSaveName when a dialog is expected. The
 * second test shows the order in which the strings are tested for control characters.
 */
#include "forms/rules/DownloadNaming.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace {

const std::string kFolder = "/B/Tool.app/Contents/Resources/StartUp/";

}  // namespace

TEST(DownloadNamingTest, TargetComesFromTheUriFileNameAndTheMimeExtension) {
  struct Case {
    std::string_view Uri, FileExt, Name;  // the target is kFolder followed by Name
    bool Dialog;
    std::string_view Proposed;
  };
  // The name is the text after the URI's last "/" without its last "." part, followed by FileExt.
  // A query or fragment is not removed first, so "doc.php?v=1.2" gives "doc.php?v=1" + ".pdf" and
  // "a.pdf#frag.x" gives "a.pdf#frag" + ".pdf".
  const Case cases[] = {
      {"https://h/files/report.pdf", ".pdf", "report.pdf", false, ""},
      {"https://h/archive.tar.gz", ".gz", "archive.tar.gz", false, ""},
      {"https://h/data", ".json", "data.json", false, ""},
      {"https://h/get/file.pdf?id=7", ".pdf", "file.pdf", false, ""},
      {"https://h/doc.php?v=1.2", ".pdf", "doc.php?v=1.pdf", false, ""},
      {"https://h/get?f=a/b.c", ".pdf", "b.pdf", false, ""},
      {"https://h/a.pdf#frag.x", ".pdf", "a.pdf#frag.pdf", false, ""},
      {"https://h/my%20file.pdf", ".pdf", "my%20file.pdf", false, ""},
      {"https://h/files/", ".pdf", ".pdf", false, ""},
      {"https://h/.profile", "", "", false, ""},
      {"https://h/download.pdf", ".pdf", "download.pdf", true, "descarga.pdf"},
      {"https://h/mydownload.aspx", ".pdf", "mydownload.pdf", true, "descarga.pdf"},
      {"https://h/Download.pdf", ".pdf", "Download.pdf", false, ""},
      {"https://h/download.pdf", "", "download", false, ""},
      {"https://h/download.pdf.bin", "", "download.pdf", true, "descarga"},
      {"report.pdf", ".pdf", "report.pdf", false, ""},  // no "/": taken whole
      {"", ".pdf", ".pdf", false, ""},
      {"", "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Uri) + " + " + std::string(c.FileExt));
    const std::string target = DownloadTarget(kFolder, c.Uri, c.FileExt);
    EXPECT_EQ(target, kFolder + std::string(c.Name));
    // In these cases a dialog is expected exactly when the target ends in "download.pdf", letter
    // case included: "mydownload.pdf" does, while "Download.pdf" and a bare "download" do not.
    EXPECT_EQ(AsksWhereToSave(target), c.Dialog);
    if (c.Dialog) {
      // The proposed name depends on the extension alone: "descarga" followed by FileExt.
      EXPECT_EQ(ProposedSaveName(c.FileExt), c.Proposed);
    }
  }
}

TEST(DownloadNamingTest, ControlCharactersFailWithThePathErrorNamingTheFirstBadString) {
  struct Case {
    std::string_view Folder, Uri, FileExt, Failing;
  };
  // The expected strings show the order: the whole URI is tested first, even when the folder is
  // bad too, then the folder, then the built name. A control byte in FileExt appears in that name
  // as "a" + ".p\x01".
  const Case cases[] = {
      {kFolder, "https://h/a\tb.pdf", ".pdf", "https://h/a\tb.pdf"},
      {kFolder, "https://ho\nst/a.pdf", ".pdf", "https://ho\nst/a.pdf"},  // in the host too
      {kFolder, "https://h/a.pdf\n", ".pdf", "https://h/a.pdf\n"},
      {"/bad\t/", "https://h/a\nb.pdf", ".pdf", "https://h/a\nb.pdf"},  // the Uri is tested first
      {"/bad\t/", "https://h/a.pdf", ".pdf", "/bad\t/"},                // then the folder
      {kFolder, "https://h/a.pdf", ".p\x01", "a.p\x01"},                // then the name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Uri)));
    try {
      DownloadTarget(c.Folder, c.Uri, c.FileExt);
      ADD_FAILURE() << "no EInOutArgumentException";
    } catch (const EInOutArgumentException& error) {
      EXPECT_EQ(error.what(), "Invalid characters in path\n[" + std::string(c.Failing) + "]");
      EXPECT_EQ(error.Path, c.Failing);
    }
  }
}

TEST(DownloadNamingTest, AnEmptyNameTestsNothingAndKeepsTheFolder) {
  // An empty built name leaves the folder as it is without testing it, so its tab raises nothing.
  EXPECT_EQ(DownloadTarget("/bad\t/", "https://h/.hidden", ""), "/bad\t/");
}
