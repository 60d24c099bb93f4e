#pragma once
// The web-browser extension: attached to a TWebBrowser, it turns the downloads that the web
// view's pages start into files and reports them through two events.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Classes.h"

class TWebBrowser;

enum class TDownloadState { Completed = 0, Failed = 1 };

// Uri: the download's absolute URL as the web view reports it. FileExt: "." plus the extension
// its MIME-type table gives for the response's MIME type, or empty. FileName: the target path,
// which the handler may change; an empty name means the download is not saved.
using TDownloadStartEvent =
    std::function<void(TObject* Sender, const std::string& Uri, const std::string& FileExt, std::string& FileName)>;
// FileName: the file the download was written to.
using TDownloadStateChangeEvent =
    std::function<void(TObject* Sender, const std::string& FileName, TDownloadState State)>;

class TWebBrowserExt : public TComponent {
 public:
  // With a TWebBrowser as owner, attaches itself to that web view.
  explicit TWebBrowserExt(TComponent* owner);
  ~TWebBrowserExt() override;

  // Raised on the main thread, once per download, before anything is written; handlers run
  // synchronously. For a navigation response it is raised before the web view commits to a
  // download: an empty FileName then lets the navigation go on in the web view.
  TDownloadStartEvent OnDownloadStart;
  // Raised on the main thread, once, for every download the handler gave a file name: Completed
  // when the file is whole in its place, Failed otherwise (nothing of it is left then).
  TDownloadStateChangeEvent OnDownloadStateChange;
  // While OnDownloadStateChange runs for a failed download: why it failed, in the engine's words
  // or the extension's own; empty otherwise.
  const std::string& FailureReason() const;

  // The folder a download's suggested name is placed in before OnDownloadStart may change it.
  std::string DefaultDownloadsFolder;

  // "." plus the extension for a MIME type (parameters and letter case ignored), or empty.
  static std::string FileExtForMimeType(std::string_view mimeType);
  // Whether a navigation response of this MIME type is turned into a download.
  static bool IsDownloadableMimeType(std::string_view mimeType);

  struct Native;

 private:
  std::unique_ptr<Native> FNative;
};
