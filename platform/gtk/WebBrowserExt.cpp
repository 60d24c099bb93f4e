#include <glib-unix.h>
#include <glib/gstdio.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <list>
#include <memory>
#include <string_view>

#include "platform/CallbackGuard.h"
#include "platform/DownloadCompleteness.h"
#include "platform/PartFiles.h"
#include "platform/Path.h"
#include "platform/WebBrowser.h"
#include "platform/WebBrowserExt.h"
#include "platform/gtk/GObjectPtr.h"

// Tells when one process ends: a pidfd watched by the main loop. WebKit reports nothing at all
// for the downloads of a network process that dies (2.50: neither "failed" nor "finished", not
// even once it has started another), so the extension watches that process itself.
class ProcessEndWatch {
 public:
  ProcessEndWatch() = default;
  ProcessEndWatch(const ProcessEndWatch&) = delete;
  ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;
  ~ProcessEndWatch() { Stop(); }
  void Start(pid_t pid, GUnixFDSourceFunc onEnd, gpointer data) {
    Stop();
    FFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (FFd >= 0) FSource = g_unix_fd_add(FFd, G_IO_IN, onEnd, data);
  }
  // The watch has fired: its source goes by itself.
  void Fired() {
    FSource = 0;
    Stop();
  }
  void Stop() {
    if (FSource) g_source_remove(FSource);
    if (FFd >= 0) close(FFd);
    FSource = 0;
    FFd = -1;
  }

 private:
  int FFd = -1;
  guint FSource = 0;
};

// One download the web view runs, from its start to its end.
struct DownloadRecord {
  TWebBrowserExt::Native* Owner = nullptr;
  GObjectPtr<WebKitDownload> Handle;
  std::vector<SignalConnection> Signals;
  std::string Uri;
  bool Named = false;          // OnDownloadStart has run for it (at its navigation response, or here)
  std::string Target;          // where the handler had it saved; empty: not saved
  TReservedPartFile PartFile;  // where WebKit writes it until it is whole
  bool Writing = false;        // WebKit was given the part file
  bool Asking = false;         // OnDownloadStart runs for it (a save dialog may be open)
  bool CancelledHere = false;  // the extension cancelled it: the engine's "failed" is no news
  bool Ended = false;          // WebKit said "finished", or its network process ended
  bool Concluded = false;      // its end has been dealt with
  std::string Failure;         // why it failed, first reason only
  TBodyFraming Framing;
  ProcessEndWatch Engine;  // the network process that runs it
};

struct TWebBrowserExt::Native {
  TWebBrowserExt* Ext = nullptr;
  GObjectPtr<WebKitWebView> View;
  std::vector<SignalConnection> Signals;
  // Navigation responses this extension turned into downloads after naming them: URI -> target.
  std::deque<std::pair<std::string, std::string>> NamedResponses;
  std::list<std::shared_ptr<DownloadRecord>> Downloads;
  std::string FailureReason;  // of the report being raised
  pid_t NetworkPid = 0;       // the web engine's network process, when last looked up
  // Handlers may run a nested main loop (the save dialog) in which the extension can go away;
  // a weak copy of this tells the callback that raised them.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);

  std::shared_ptr<DownloadRecord> Find(DownloadRecord* record) {
    auto it = std::find_if(Downloads.begin(), Downloads.end(), [record](const auto& r) { return r.get() == record; });
    return it == Downloads.end() ? nullptr : *it;
  }
  void Forget(DownloadRecord* record) {
    Downloads.remove_if([record](const auto& r) { return r.get() == record; });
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

// What the answer said about its body's length. The declared length counts the saved bytes
// only when no content coding was applied (the engine saves the decoded body).
TBodyFraming FramingOf(WebKitDownload* download) {
  TBodyFraming framing;
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (!headers) return framing;
  framing.OverHttp = true;
  const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
  GCharPtr trimmed(coding ? g_strstrip(g_strdup(coding)) : nullptr);
  const bool coded = trimmed && g_ascii_strcasecmp(trimmed.get(), "identity") != 0;
  if (!coded && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    framing.DeclaredLength = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  return framing;
}

struct GDirClose {
  void operator()(GDir* dir) const { g_dir_close(dir); }
};

// Whether the process is a child of this one that WebKit named its network process ("comm" is
// cut to 15 characters).
bool IsNetworkProcess(const char* pid) {
  GCharPtr path(g_build_filename("/proc", pid, "stat", nullptr));
  gchar* raw = nullptr;
  if (!g_file_get_contents(path.get(), &raw, nullptr, nullptr)) return false;
  const GCharPtr stat(raw);
  // "<pid> (<comm>) <state> <ppid> ...": the name may hold blanks and brackets.
  const std::string_view text(stat.get());
  const auto open = text.find('('), close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open || close + 4 > text.size())
    return false;
  const long parent = std::strtol(stat.get() + close + 4, nullptr, 10);  // after ") S "
  return parent == getpid() && text.substr(open + 1, close - open - 1) == "WebKitNetworkPr";
}

// The web engine's network process, 0 when there is none; `last` is tried first.
pid_t NetworkProcess(pid_t last) {
  if (last > 0 && IsNetworkProcess(std::to_string(last).c_str())) return last;
  const std::unique_ptr<GDir, GDirClose> proc(g_dir_open("/proc", 0, nullptr));
  if (!proc) return 0;
  while (const char* name = g_dir_read_name(proc.get()))
    if (g_ascii_isdigit(name[0]) && IsNetworkProcess(name)) return static_cast<pid_t>(std::strtol(name, nullptr, 10));
  return 0;
}

bool MakeParentFolders(const std::string& path) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  return g_mkdir_with_parents(folder.get(), 0777) == 0;
}

// Raises OnDownloadStart. False when a handler raised an error, which is reported then (nothing
// is saved for such a download). The handler may run a nested main loop (the save dialog): the
// caller checks the extension's Alive afterwards.
bool RaiseDownloadStart(TWebBrowserExt::Native& ext, const std::string& uri, const std::string& fileExt,
                        std::string& fileName) {
  bool raised = false;
  GuardCallback("download of " + uri, [&] {
    if (ext.Ext->OnDownloadStart) ext.Ext->OnDownloadStart(ext.Ext, uri, fileExt, fileName);
    raised = true;
  });
  return raised;
}

void Cancel(DownloadRecord& record) {
  record.CancelledHere = true;
  webkit_download_cancel(record.Handle.get());
}

// Deals with a download's end, once: a download that was never named is reported here when it
// failed; one the handler named gets exactly one OnDownloadStateChange, Completed only when its
// file is whole and in its place. False when the extension went away while its handler ran.
bool Conclude(TWebBrowserExt::Native& ext, DownloadRecord& record) {
  if (record.Concluded) return true;
  record.Concluded = true;
  if (!record.Named) {
    if (!record.Failure.empty()) ReportError("download of " + record.Uri, record.Failure);
    return true;
  }
  if (record.Target.empty()) return true;  // not to be saved: nothing to report
  std::string why = record.Failure;
  if (why.empty() && !record.Writing) why = "the download ended before it could be written";
  if (why.empty()) why = WhyDownloadIsNotWhole(record.PartFile.Path(), record.Framing);
  if (why.empty()) {
    if (g_rename(record.PartFile.Path().c_str(), record.Target.c_str()) == 0)
      record.PartFile.Keep();
    else
      why = std::string("cannot put the file in its place: ") + g_strerror(errno);
  }
  record.PartFile.Release();  // a failed download leaves nothing behind
  const TDownloadState state = why.empty() ? TDownloadState::Completed : TDownloadState::Failed;
  if (!ext.Ext->OnDownloadStateChange) return true;
  const std::weak_ptr<int> alive = ext.Alive;
  ext.FailureReason = why;
  GuardCallback("download of " + record.Target, [&] { ext.Ext->OnDownloadStateChange(ext.Ext, record.Target, state); });
  if (alive.expired()) return false;
  ext.FailureReason.clear();
  return true;
}

// Gives WebKit a fresh part file beside the target to write into. WebKit deletes its
// destination when a download fails; writing to the target directly would lose a file that
// was there before. The part file takes the target's place only when the download is whole.
void StartWriting(DownloadRecord& record) {
  if (!MakeParentFolders(record.Target)) throw std::runtime_error("cannot create the folder of " + record.Target);
  record.PartFile = TReservedPartFile(record.Target);
  const std::string partFile = record.PartFile.Path();
  GErrorHolder error;
  // The engine writes from another process: it needs the part file's absolute path.
  GCharPtr destination(g_filename_to_uri(TPath::GetFullPath(partFile).c_str(), nullptr, error.Out()));
  if (!destination) throw std::runtime_error(std::string("bad download target: ") + error.Message());
  webkit_download_set_allow_overwrite(record.Handle.get(), TRUE);  // over the reserved, empty part file
  webkit_download_set_destination(record.Handle.get(), destination.get());
  record.Writing = true;
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer data) {
  auto* raw = static_cast<DownloadRecord*>(data);
  TWebBrowserExt::Native& ext = *raw->Owner;
  const std::shared_ptr<DownloadRecord> record = ext.Find(raw);  // kept while handlers run
  if (!record) return TRUE;
  const std::weak_ptr<int> alive = ext.Alive;
  if (!record->Named) {
    GCharPtr suggested(
        g_build_filename(ext.Ext->DefaultDownloadsFolder.c_str(), suggestedName ? suggestedName : "", nullptr));
    std::string fileName = suggested.get();
    const std::string fileExt = TWebBrowserExt::FileExtForMimeType(DownloadMimeType(download));
    record->Asking = true;
    const bool named = RaiseDownloadStart(ext, record->Uri, fileExt, fileName);
    if (alive.expired()) return TRUE;  // the extension went with its downloads
    record->Asking = false;
    record->Named = true;  // a handler's error is reported already: nothing is saved then
    record->Target = named ? fileName : std::string();
  }
  // The download may have ended while a save dialog was open: nothing is reserved for it then.
  if (!record->Ended && !record->Target.empty()) {
    try {
      StartWriting(*record);
    } catch (const std::exception& e) {
      record->Failure = MessageOf(e);  // reported with the download's end, just below
    } catch (...) {
      record->Failure = "unknown error";
    }
  }
  if (!record->Ended && !record->Writing) Cancel(*record);  // not to be saved, or it cannot be
  if (record->Ended || !record->Failure.empty()) {
    record->Framing = FramingOf(download);
    if (!Conclude(ext, *record)) return TRUE;
  }
  if (record->Ended) ext.Forget(raw);
  return TRUE;
}

void OnDownloadFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  if (record->CancelledHere || !record->Failure.empty()) return;  // "finished" follows and reports it
  record->Failure = error && error->message && *error->message ? error->message : "the download failed";
}

void OnDownloadFinished(WebKitDownload* download, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  TWebBrowserExt::Native& ext = *record->Owner;
  record->Engine.Stop();
  if (record->Ended && record->Concluded) {  // already given up on (its network process ended)
    ext.Forget(record);
    return;
  }
  record->Ended = true;
  if (record->Asking) return;  // concluded once the handler has returned
  const std::shared_ptr<DownloadRecord> keep = ext.Find(record);
  record->Framing = FramingOf(download);
  if (Conclude(ext, *record)) ext.Forget(record);  // the record is gone once `keep` goes
}

gboolean OnNetworkProcessEnded(gint, GIOCondition, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  TWebBrowserExt::Native& ext = *record->Owner;
  record->Engine.Fired();
  if (record->Ended) return G_SOURCE_REMOVE;
  record->Ended = true;
  if (record->Failure.empty()) record->Failure = "the web engine's network process ended";
  if (record->Asking) return G_SOURCE_REMOVE;  // concluded once the handler has returned
  const std::shared_ptr<DownloadRecord> keep = ext.Find(record);
  if (Conclude(ext, *record)) ext.Forget(record);  // WebKit will not end it: it is forgotten here
  return G_SOURCE_REMOVE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* ext = static_cast<TWebBrowserExt::Native*>(data);
  if (webkit_download_get_web_view(download) != ext->View.get()) return;  // another view's download
  auto record = std::make_shared<DownloadRecord>();
  record->Owner = ext;
  record->Handle = RetainRef(download);
  record->Uri = DownloadUri(download);
  // A navigation response named before it became a download: OnDownloadStart is not raised again.
  auto named = std::find_if(ext->NamedResponses.begin(), ext->NamedResponses.end(),
                            [&](const auto& entry) { return entry.first == record->Uri; });
  if (named != ext->NamedResponses.end()) {
    record->Named = true;
    record->Target = named->second;
    ext->NamedResponses.erase(named);
  }
  record->Signals.emplace_back(download, "decide-destination", OnDecideDestination, record.get());
  record->Signals.emplace_back(download, "failed", OnDownloadFailed, record.get());
  record->Signals.emplace_back(download, "finished", OnDownloadFinished, record.get());
  ext->NetworkPid = NetworkProcess(ext->NetworkPid);
  if (ext->NetworkPid) record->Engine.Start(ext->NetworkPid, OnNetworkProcessEnded, record.get());
  ext->Downloads.push_back(std::move(record));
}

// A navigation response of a type this extension saves is named here, before the web view
// commits to a download, so that an empty name lets the navigation go on in the web view.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* ext = static_cast<TWebBrowserExt::Native*>(data);
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
  const char* mime = webkit_uri_response_get_mime_type(response);
  const bool downloadable = mime && TWebBrowserExt::IsDownloadableMimeType(mime);
  if (!downloadable && webkit_response_policy_decision_is_mime_type_supported(responseDecision))
    return FALSE;  // shown by the web view (or saved by its own rules, e.g. an attachment)
  const GObjectPtr<WebKitPolicyDecision> keep = RetainRef(decision);
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(responseDecision);
  const char* requestUri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = requestUri ? requestUri : "";
  const std::string fileExt = TWebBrowserExt::FileExtForMimeType(mime ? mime : "");
  std::string fileName;  // a navigation response's name arrives empty
  const std::weak_ptr<int> alive = ext->Alive;
  const bool named = RaiseDownloadStart(*ext, uri, fileExt, fileName);
  if (alive.expired() || !named) {
    webkit_policy_decision_ignore(decision);  // nothing saved, and the page stays
  } else if (fileName.empty()) {
    webkit_policy_decision_use(decision);  // an ordinary navigation
  } else {
    ext->NamedResponses.emplace_back(uri, fileName);
    webkit_policy_decision_download(decision);
  }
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
  // Downloads still running are abandoned: nothing is left to report their end to. Their part
  // files go with their records.
  for (const auto& record : FNative->Downloads) {
    record->Signals.clear();
    if (!record->Ended) webkit_download_cancel(record->Handle.get());
  }
}

const std::string& TWebBrowserExt::FailureReason() const { return FNative->FailureReason; }
