// The main window's download handlers, driven through the web-browser extension's events as
// the extension raises them: naming at the start, and acting on each download at its end.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/BuildSettings.h"
#include "forms/UnitMain.h"
#include "platform/Exceptions.h"
#include "platform/MainLoop.h"
#include "tests/support/TestSupport.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

// Turns the main loop until `done` holds or `seconds` have gone (a bound, not a measurement).
bool TurnMainLoopUntil(const std::function<bool()>& done, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  RunMainLoopUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
  return done();
}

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
public:
  void End(const std::string& fileName, TDownloadState state) { ext->OnDownloadStateChange(ext, fileName, state); }

 protected:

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
    TurnMainLoopUntil([&] { return !caseOpener.Calls().empty(); });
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

// An action file whose fetch hangs, found while an earlier action file's fetch runs, must not
// hold that earlier one up: it is fetched and opened while the later one still waits.
TEST_F(DownloadHandlers, AHungFetchStartedLaterDoesNotHoldUpTheOpeningOfAnEarlierOne) {
  testsupport::FixtureService service;
  const std::string healthy = Start("http://h/a-paction.txt", ".txt");
  testsupport::WriteFile(healthy, service.Url("/slow/1500/300000") + "\n");
  struct Later {
    DownloadHandlers* Test;
    std::string Target;
    bool Ran = false;
    bool Failed = false;
  } later{this, Start("http://h/b-paction.txt", ".txt")};
  testsupport::WriteFile(later.Target, service.Url("/hang/stuck.bin") + "\n");

  // The second action file ends while the first one's fetch runs.
  const guint source = g_timeout_add(
      200,
      [](gpointer data) -> gboolean {
        auto& l = *static_cast<Later*>(data);
        l.Ran = true;
        try {
          l.Test->End(l.Target, TDownloadState::Completed);
        } catch (const std::exception&) {
          l.Failed = true;
        }
        return G_SOURCE_REMOVE;
      },
      &later);
  End(healthy, TDownloadState::Completed);
  ASSERT_TRUE(TurnMainLoopUntil([&] { return !opener.Calls().empty(); }));

  EXPECT_EQ(opener.Calls(), (Calls{{form->sPath + "300000"}}));
  EXPECT_NE(service.RequestLog().find("/hang/stuck.bin"), std::string::npos) << "the hung fetch had started";
  EXPECT_FALSE(later.Failed) << "the hung fetch ended before the healthy file was opened";
  EXPECT_FALSE(std::filesystem::exists(form->sPath + "stuck.bin"));
  EXPECT_EQ(testsupport::ReadFile(form->sPath + "300000").size(), 300000u);
  if (!later.Ran) g_source_remove(source);
}

// A link whose file name holds a control character is refused like a download's name:
// nothing is requested or written (a NUL used to cut the name and write over another file).
TEST_F(DownloadHandlers, AnActionLineWhoseFileNameHoldsAControlCharacterWritesNothing) {
  testsupport::FixtureService service;
  testsupport::WriteFile(form->sPath + "a", "kept");
  const std::string names[] = {std::string("a\0b.pdf", 7), "a\x1b[2Jb.pdf", "a\x7f\x01.pdf"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string action = Start("http://h/x-paction.txt", ".txt");
    testsupport::WriteFile(action, service.Url("/status/200/") + name + "\r\n");
    try {
      End(action, TDownloadState::Completed);
      ADD_FAILURE() << "no path error";
    } catch (const EInOutArgumentException& e) {
      EXPECT_EQ(e.Path, name);
    }
  }
  EXPECT_EQ(testsupport::ReadFile(form->sPath + "a"), "kept");
  EXPECT_EQ(service.RequestLog(), "") << "nothing requested";
  EXPECT_TRUE(opener.Calls().empty());
  EXPECT_EQ(form->sLastFileDownload, form->sPath + "x-paction.txt");
}

// A fetch cut short fails: the older file of that name stays, nothing is opened, and the
// failure is reported.
TEST_F(DownloadHandlers, AnActionFileWhoseFetchIsCutShortOpensNothing) {
  testsupport::FixtureService service;
  testsupport::WriteFile(form->sPath + "200000", "kept");
  const std::string action = Start("http://h/cut-paction.txt", ".txt");
  testsupport::WriteFile(action, service.Url("/drop/200000") + "\n");
  ::testing::internal::CaptureStderr();
  End(action, TDownloadState::Completed);
  TurnMainLoopUntil([&] { return service.RequestLog().find("/drop/") != std::string::npos; });
  TurnMainLoopUntil([] { return false; }, 2);  // long enough for the fetch to end and be acted on
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("PelloryDadev: download of " + action + ": "), std::string::npos) << reported;
  EXPECT_TRUE(opener.Calls().empty());
  EXPECT_EQ(testsupport::ReadFile(form->sPath + "200000"), "kept");
  EXPECT_EQ(form->sLastFileDownload, action);
}

}  // namespace
