// What the main window asks of the system beyond its web view: printing, fetching, opening.
#include <exception>

#include "forms/UnitMain.h"
#include "forms/rules/Completion.h"
#include "platform/CallbackGuard.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Opener.h"
#include "platform/Path.h"
#include "platform/Printing.h"

namespace {

// The link's file name in the download folder, checked like a download's target: a name
// holding U+0000..U+001F is the path error, before anything is requested.
std::string FetchTarget(const std::string& sPath, const std::string& url) {
  return TPath::Combine(sPath, LinkFileName(url));
}

}  // namespace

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
