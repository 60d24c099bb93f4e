// The main window's download handlers: naming a download when it starts, and acting on it by
// name when it has ended.
#include "app/BuildSettings.h"
#include "forms/UnitMain.h"
#include "forms/rules/Completion.h"
#include "forms/rules/DownloadNaming.h"
#include "platform/CallbackGuard.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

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
