#pragma once
// The main window: a web view on the service's start page, the Edit menu, and the handling of
// every download the page starts.
#include <functional>
#include <map>
#include <string>

#include "platform/Forms.h"
#include "platform/HttpClient.h"
#include "platform/WebBrowser.h"
#include "platform/WebBrowserExt.h"

class TFormMain : public TForm {
 public:
  explicit TFormMain(TComponent* owner);

  TWebBrowser* WebBrowser = nullptr;
  std::string sPath;              // the download folder, ending in "/"
  std::string sLastFileDownload;  // the most recent download, as named at its start, or the last fetched file

  // Handlers named by the declaration and the menu.
  void FormCreate(TObject* Sender);
  void WebBrowserDidFinishLoad(TObject* ASender);
  void MenuCopiarClick(TObject* Sender);
  void MenuPegarClick(TObject* Sender);
  void MenuCortarClick(TObject* Sender);

  void CrearMenuMac();
  // Prints the PDF document at sFile (nothing when it is not one), with the print dialog.
  void Print(std::string sFile);
  // Fetches url into sPath under the link's file name; sLastFileDownload names it once whole.
  void DownloadFile(std::string url);
  // The same fetch without waiting for it: once the file is whole, sLastFileDownload names it
  // and `then` runs with its path, from the main loop; a failure is reported on stderr with
  // `context`. Nothing runs when the window goes first or the application terminates.
  void BeginDownloadFile(std::string url, std::function<void(const std::string& file)> then, std::string context);
  // Hands a path or link to the system's opener.
  void OpenShellFile(std::string url);

 protected:
  void SetPublishedField(const std::string& name, TComponent* component) override;
  TNotifyEvent MethodAddress(std::string_view name) override;

 private:
  void WebBrowserExtDownloadStart(TObject* Sender, const std::string& Uri, const std::string& FileExt,
                                  std::string& FileName);
  void WebBrowserExtDownloadStateChange(TObject* Sender, const std::string& FileName, TDownloadState State);
  void RunActionFile(const std::string& actionFile);

  TWebBrowserExt* FWebBrowserExt = nullptr;
  // Downloads under way: the file each is written to -> its name as computed at its start, so
  // each report acts on its own download even when downloads overlap.
  std::multimap<std::string, std::string> FDownloadsUnderWay;
  // The action files' fetches under way: they are cancelled when the window goes.
  THTTPClient FFetches;
};

// The main window once the application object has created it.
extern TFormMain* FormMain;

// The main window's declaration.
extern const TFormDecl FormMainDecl;
