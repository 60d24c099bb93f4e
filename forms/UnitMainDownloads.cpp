// The main window's downloads from start to end: naming a download when it starts, acting on
// it by name when it has ended, and what those actions ask of the system: printing, fetching an
// action file's link, handing a file or link to the system opener.
#include <exception>

#include "app/BuildSettings.h"
#include "forms/UnitMain.h"
#include "forms/rules/Completion.h"
#include "forms/rules/DownloadNaming.h"
#include "platform/CallbackGuard.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Opener.h"
#include "platform/Path.h"
#include "platform/Printing.h"
#include "platform/TextFile.h"

namespace {

// The link's file name in the download folder, checked like a download's target: a name
// holding U+0000..U+001F is the path error, before anything is requested.
std::string FetchTarget(const std::string& sPath, const std::string& url) {
  return TPath::Combine(sPath, LinkFileName(url));
}

}  // namespace

void TFormMain::WebBrowserExtDownloadStart(TObject*, const std::string& Uri, const std::string& FileExt,
                                           std::string& FileName) {
  // Raises the path error before anything changes, so nothing is saved for such a download.
  FileName = DownloadTarget(sPath, Uri, FileExt);
  sLastFileDownload = FileName;
  if (AsksWhereToSave(FileName)) {
    TSaveDialog saveDialog;
    saveDialog.FileName = ProposedSaveName(FileExt);
    FileName = saveDialog.Execute() ? saveDialog.FileName : std::string();
  }
  if (!FileName.empty()) FDownloadsUnderWay.emplace(FileName, sLastFileDownload);
}

void TFormMain::WebBrowserExtDownloadStateChange(TObject* Sender, const std::string& FileName, TDownloadState State) {
  // The name this download was given when it started; a report of a download this window did
  // not name falls back to the most recent one.
  std::string name = sLastFileDownload;
  if (auto it = FDownloadsUnderWay.find(FileName); it != FDownloadsUnderWay.end()) {
    name = it->second;
    FDownloadsUnderWay.erase(it);
  }
  if (State == TDownloadState::Failed) {
    const auto* ext = dynamic_cast<TWebBrowserExt*>(Sender);
    const std::string why = ext ? ext->FailureReason() : std::string();
    ReportError("download of " + name,
                "the download failed" + (why.empty() ? "" : " (" + why + ")") + "; nothing is printed, run or opened");
    return;
  }
  // The file acted on is the one this download wrote: the computed target, or the place the
  // user chose for a "download.pdf".
  switch (CompletionActionFor(name)) {
    case TCompletionAction::Print:
      Print(FileName);
      break;
    case TCompletionAction::RunActionFile:
      RunActionFile(FileName);
      break;
    case TCompletionAction::Open:
      OpenShellFile(FileName);
      break;
  }
}

void TFormMain::RunActionFile(const std::string& actionFile) {
  TStringList lines;
  lines.LoadFromFile(actionFile);
  if (lines.Count() == 0) return;
  const std::string line = lines[0];
  if (ActionLineActionFor(line, kMessagingApiMarker, kCallbackMarker) == TActionLineAction::OpenLink) {
    OpenShellFile(line);
    return;
  }
  // Fetched beside whatever else runs, then opened once whole: a later action file's fetch,
  // even one that hangs, neither holds this one up nor waits for it.
  BeginDownloadFile(line, [this](const std::string& file) { OpenShellFile(file); }, "download of " + actionFile);
}

void TFormMain::Print(std::string sFile) {
  if (Terminating()) return;  // no print dialog once the application is ending
  const TFileURL url = TFileURL::FileURLWithPath(sFile);
  std::unique_ptr<TPDFDocument> document = TPDFDocument::InitWithURL(url);
  if (!document) {
    ReportError("printing " + sFile, "not a PDF document that can be opened; nothing printed");
    return;
  }
  std::unique_ptr<TPrintOperation> operation = document->PrintOperationForPrintInfo(
      TPrintInfo::SharedPrintInfo(), TPDFPrintScalingMode::PageScaleDownToFit, /*autoRotate=*/true);
  operation->SetJobTitle(url.LastPathComponent());
  operation->RunOperation();
}

void TFormMain::DownloadFile(std::string url) {
  const std::string target = FetchTarget(sPath, url);
  {
    THTTPClient client;
    client.GetToFile(url, target);
  }
  sLastFileDownload = target;
}

void TFormMain::BeginDownloadFile(std::string url, std::function<void(const std::string& file)> then,
                                  std::string context) {
  const std::string target = FetchTarget(sPath, url);
  // The window owns the fetch, so its end never reaches a window that has gone.
  FFetches.BeginGetToFile(
      url, target, [this, target, then = std::move(then), context = std::move(context)](std::exception_ptr failure) {
        if (failure) {
          GuardCallback(context, [&] { std::rethrow_exception(failure); });
          return;
        }
        sLastFileDownload = target;
        then(target);
      });
}

void TFormMain::OpenShellFile(std::string url) { OpenWithSystemOpener(url); }
