#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <list>

#include "platform/CallbackGuard.h"
#include "platform/WebBrowser.h"
#include "platform/WebBrowserExt.h"
#include "platform/gtk/GObjectPtr.h"

// One download the web view runs, from its start to its end.
struct DownloadRecord {
  TWebBrowserExt::Native* Owner = nullptr;
  GObjectPtr<WebKitDownload> Handle;
  std::vector<SignalConnection> Signals;
  std::string Target;       // where the handler had it saved; empty until decided
  std::string PartFile;     // where WebKit writes it until it is whole
  bool Saved = false;       // a destination was given: its end is reported
  bool Failed = false;
};

struct TWebBrowserExt::Native {
  TWebBrowserExt* Ext = nullptr;
  GObjectPtr<WebKitWebView> View;
  std::vector<SignalConnection> Signals;
  // URIs of navigation responses this extension turned into downloads (their FileName arrives empty).
  std::vector<std::string> NavigationDownloads;
  std::list<DownloadRecord> Downloads;

  void Forget(DownloadRecord* record) {
    Downloads.remove_if([record](const DownloadRecord& r) { return &r == record; });
  }
};

namespace {

std::string DownloadUri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::string DownloadMimeType(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  return mime ? mime : "";
}

bool MakeParentFolders(const std::string& path) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  return g_mkdir_with_parents(folder.get(), 0777) == 0;
}

// Reserves a hidden file beside `target` for WebKit to write into. WebKit deletes its
// destination when a download fails; writing to the target directly would lose a file that
// was there before. The part file is renamed over the target only when the download is whole.
std::string ReservePartFile(const std::string& target) {
  GCharPtr folder(g_path_get_dirname(target.c_str()));
  GCharPtr pattern(g_build_filename(folder.get(), ".download-XXXXXX.part", nullptr));
  const int fd = g_mkstemp_full(pattern.get(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot create a file beside " + target + ": " + g_strerror(errno));
  close(fd);
  return pattern.get();
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  TWebBrowserExt::Native& ext = *record->Owner;
  const std::string uri = DownloadUri(download);
  bool save = false;
  GuardCallback("download of " + uri, [&] {
    std::string fileName;
    auto fromNavigation = std::find(ext.NavigationDownloads.begin(), ext.NavigationDownloads.end(), uri);
    if (fromNavigation != ext.NavigationDownloads.end()) {
      ext.NavigationDownloads.erase(fromNavigation);
    } else {
      GCharPtr suggested(g_build_filename(ext.Ext->DefaultDownloadsFolder.c_str(), suggestedName ? suggestedName : "",
                                          nullptr));
      fileName = suggested.get();
    }
    const std::string fileExt = TWebBrowserExt::FileExtForMimeType(DownloadMimeType(download));
    if (ext.Ext->OnDownloadStart) ext.Ext->OnDownloadStart(ext.Ext, uri, fileExt, fileName);
    if (fileName.empty()) return;  // not to be saved
    if (!MakeParentFolders(fileName)) throw std::runtime_error("cannot create the folder of " + fileName);
    const std::string partFile = ReservePartFile(fileName);
    GErrorHolder error;
    GCharPtr destination(g_filename_to_uri(partFile.c_str(), nullptr, error.Out()));
    if (!destination) {
      g_unlink(partFile.c_str());
      throw std::runtime_error(std::string("bad download target: ") + error.Message());
    }
    webkit_download_set_allow_overwrite(download, TRUE);  // over the reserved, empty part file
    webkit_download_set_destination(download, destination.get());
    record->Target = fileName;
    record->PartFile = partFile;
    record->Saved = true;
    save = true;
  });
  if (!save) webkit_download_cancel(download);  // nothing written, nothing reported
  return TRUE;
}

void OnDownloadFailed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadRecord*>(data)->Failed = true;  // "finished" follows and reports it
}

void OnDownloadFinished(WebKitDownload*, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  TWebBrowserExt::Native& ext = *record->Owner;
  const bool report = record->Saved;
  const std::string target = record->Target;
  TDownloadState state = record->Failed ? TDownloadState::Failed : TDownloadState::Completed;
  if (report && state == TDownloadState::Completed && g_rename(record->PartFile.c_str(), target.c_str()) != 0) {
    ReportError("download of " + target, g_strerror(errno));
    state = TDownloadState::Failed;
  }
  if (report && state == TDownloadState::Failed) g_unlink(record->PartFile.c_str());
  ext.Forget(record);  // the record is gone from here on
  if (report && ext.Ext->OnDownloadStateChange)
    GuardCallback("download of " + target, [&] { ext.Ext->OnDownloadStateChange(ext.Ext, target, state); });
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* ext = static_cast<TWebBrowserExt::Native*>(data);
  if (webkit_download_get_web_view(download) != ext->View.get()) return;  // another view's download
  DownloadRecord& record = ext->Downloads.emplace_back();
  record.Owner = ext;
  record.Handle = RetainRef(download);
  record.Signals.emplace_back(download, "decide-destination", OnDecideDestination, &record);
  record.Signals.emplace_back(download, "failed", OnDownloadFailed, &record);
  record.Signals.emplace_back(download, "finished", OnDownloadFinished, &record);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* ext = static_cast<TWebBrowserExt::Native*>(data);
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
  const char* mime = webkit_uri_response_get_mime_type(response);
  const bool downloadable = mime && TWebBrowserExt::IsDownloadableMimeType(mime);
  if (!downloadable && webkit_response_policy_decision_is_mime_type_supported(responseDecision))
    return FALSE;  // shown by the web view (or saved by its own rules, e.g. an attachment)
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(responseDecision);
  ext->NavigationDownloads.emplace_back(request ? webkit_uri_request_get_uri(request) : "");
  webkit_policy_decision_download(decision);
  return TRUE;
}

std::string DefaultFolder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads) return downloads;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

}  // namespace

TWebBrowserExt::TWebBrowserExt(TComponent* owner)
    : TComponent(owner), DefaultDownloadsFolder(DefaultFolder()), FNative(std::make_unique<Native>()) {
  FNative->Ext = this;
  if (auto* browser = dynamic_cast<TWebBrowser*>(owner)) {
    FNative->View = RetainRef(WEBKIT_WEB_VIEW(browser->NativeWidget()));
    WebKitWebContext* context = webkit_web_view_get_context(FNative->View.get());
    FNative->Signals.emplace_back(context, "download-started", OnDownloadStarted, FNative.get());
    FNative->Signals.emplace_back(FNative->View.get(), "decide-policy", OnDecidePolicy, FNative.get());
  }
}

TWebBrowserExt::~TWebBrowserExt() {
  FNative->Signals.clear();
  // Downloads still running are abandoned: nothing is left to report their end to.
  for (DownloadRecord& record : FNative->Downloads) {
    record.Signals.clear();
    webkit_download_cancel(record.Handle.get());
    if (!record.PartFile.empty()) g_unlink(record.PartFile.c_str());
  }
}
