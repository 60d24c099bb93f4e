// What the main window asks of the system beyond its web view: printing, fetching, opening.
#include "forms/UnitMain.h"
#include "forms/rules/Completion.h"
#include "platform/CallbackGuard.h"
#include "platform/HttpClient.h"
#include "platform/Opener.h"
#include "platform/Printing.h"

void TFormMain::Print(std::string sFile) {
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
  const std::string target = sPath + LinkFileName(url);
  {
    THTTPClient client;
    client.GetToFile(url, target);
  }
  sLastFileDownload = target;
}

void TFormMain::OpenShellFile(std::string url) { OpenWithSystemOpener(url); }
