// The main window's download handlers, driven through the web-browser extension's events as
// the extension raises them: naming at the start, and acting on each download at its end.
#include <gtest/gtest.h>

#include <memory>

#include "app/BuildSettings.h"
#include "forms/UnitMain.h"
#include "platform/Exceptions.h"
#include "tests/support/TestSupport.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

class DownloadHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    form.reset(TForm::Create<TFormMain>(nullptr));
    for (TComponent* c : form->WebBrowser->Components())
      if (auto* e = dynamic_cast<TWebBrowserExt*>(c)) ext = e;
    ASSERT_NE(ext, nullptr) << "the extension belongs to the web view";
    ASSERT_TRUE(ext->OnDownloadStart && ext->OnDownloadStateChange);
    form->sPath = folder.Str() + "/";
  }

  // What the extension does when a download starts: asks for the file name.
  std::string Start(const std::string& uri, const std::string& fileExt) {
    std::string fileName = ext->DefaultDownloadsFolder + "/suggested";
    ext->OnDownloadStart(ext, uri, fileExt, fileName);
    return fileName;
  }
  void End(const std::string& fileName, TDownloadState state) { ext->OnDownloadStateChange(ext, fileName, state); }

  struct FormDeleter {
    void operator()(TFormMain* f) const { delete f; }
  };
  testsupport::RecordingOpener opener;
  testsupport::TempDir folder;
  std::unique_ptr<TFormMain, FormDeleter> form;
  TWebBrowserExt* ext = nullptr;
};

TEST_F(DownloadHandlers, NamesTheTargetInTheDownloadFolderAndRemembersIt) {
  EXPECT_EQ(form->sLastFileDownload, "") << "no download yet";
  const std::string target = Start("http://h/get/report.php?v=1.2", ".pdf");
  EXPECT_EQ(target, form->sPath + "report.php?v=1.pdf");
  EXPECT_EQ(form->sLastFileDownload, target);
}

TEST_F(DownloadHandlers, APathErrorLeavesEverythingAsItWas) {
  Start("http://h/first.csv", ".csv");
  std::string fileName = "unchanged";
  try {
    ext->OnDownloadStart(ext, "http://h/a\tb.pdf", ".pdf", fileName);
    FAIL() << "a tab in the link is a path error";
  } catch (const EInOutArgumentException& e) {
    EXPECT_STREQ(e.what(), "Invalid characters in path\n[http://h/a\tb.pdf]");
  }
  EXPECT_EQ(fileName, "unchanged");
  EXPECT_EQ(form->sLastFileDownload, form->sPath + "first.csv");
}

TEST_F(DownloadHandlers, AnOrdinaryFileIsOpenedWithItsPath) {
  const std::string target = Start("http://h/files/notes.csv", ".csv");
  End(target, TDownloadState::Completed);
  EXPECT_EQ(opener.Calls(), (Calls{{target}}));
}

TEST_F(DownloadHandlers, AFailedDownloadIsNotActedOn) {
  const std::string target = Start("http://h/files/notes.csv", ".csv");
  End(target, TDownloadState::Failed);
  EXPECT_TRUE(opener.Calls().empty());
}

// Two downloads under way at once: each report acts on its own file, although the one started
// last is what sLastFileDownload names.
TEST_F(DownloadHandlers, OverlappingDownloadsEachActOnTheirOwnFile) {
  const std::string first = Start("http://h/a.csv", ".csv");
  const std::string action = Start("http://h/paction.txt", ".txt");
  testsupport::WriteFile(action, "https://" + std::string(kMessagingApiMarker) + "/send?x=1\r\nsecond line\r\n");
  End(first, TDownloadState::Completed);
  End(action, TDownloadState::Completed);
  EXPECT_EQ(opener.Calls(), (Calls{{first}, {"https://" + std::string(kMessagingApiMarker) + "/send?x=1"}}));
}

TEST_F(DownloadHandlers, ActionFileLinesAreOpenedOrFetchedThenOpened) {
  testsupport::FixtureService service;
  struct Case {
    std::string FirstLine;
    Calls Opened;
    std::string Fetched;  // file expected in the download folder afterwards
  };
  const std::string api = kMessagingApiMarker;
  const std::string callback = kCallbackMarker;
  const Case cases[] = {
      {" see https://" + api + "/send?text=hola mundo ", {{" see https://" + api + "/send?text=hola mundo "}}, ""},
      {"https://pellory.example" + callback + "?code=1", {{"https://pellory.example" + callback + "?code=1"}}, ""},
      {service.Url("/redirect/1/report.pdf"), {{form->sPath + "report.pdf"}}, "report.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FirstLine);
    testsupport::RecordingOpener caseOpener;
    const std::string target = Start("http://h/mypaction.txt", ".txt");
    testsupport::WriteFile(target, c.FirstLine + "\n" + "https://" + api + "/second-line-only\n");
    End(target, TDownloadState::Completed);
    EXPECT_EQ(caseOpener.Calls(), c.Opened);
    if (!c.Fetched.empty()) {
      EXPECT_EQ(testsupport::ReadFile(form->sPath + c.Fetched), "file " + c.Fetched);
      EXPECT_EQ(form->sLastFileDownload, form->sPath + c.Fetched) << "the fetched file is the latest download";
    }
  }
}

TEST_F(DownloadHandlers, AFailedFetchLeavesTheLastDownloadAndTheTargetAsTheyWere) {
  const std::string last = Start("http://h/a.csv", ".csv");
  testsupport::WriteFile(form->sPath + "report.pdf", "kept");
  testsupport::FixtureService service;
  for (const std::string& link : {service.Url("/redirect/6/report.pdf"), std::string("report.pdf"), std::string()}) {
    SCOPED_TRACE(link);
    EXPECT_THROW(form->DownloadFile(link), ENetHTTPClientException);
    EXPECT_EQ(form->sLastFileDownload, last);
    EXPECT_EQ(testsupport::ReadFile(form->sPath + "report.pdf"), "kept");
  }
  form->DownloadFile(service.Url("/redirect/5/report.pdf"));
  EXPECT_EQ(form->sLastFileDownload, form->sPath + "report.pdf");
  EXPECT_EQ(testsupport::ReadFile(form->sPath + "report.pdf"), "file report.pdf");
}

TEST_F(DownloadHandlers, AnEmptyOrMissingActionFileOpensNothing) {
  const std::string target = Start("http://h/paction.txt", ".txt");
  testsupport::WriteFile(target, "\xEF\xBB\xBF");  // only a byte-order mark: no line
  End(target, TDownloadState::Completed);
  std::filesystem::remove(target);
  // The error leaves the handler; the extension reports it and the client goes on.
  EXPECT_THROW(End(target, TDownloadState::Completed), EFOpenError);
  EXPECT_TRUE(opener.Calls().empty());
}

}  // namespace
