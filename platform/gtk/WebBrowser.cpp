#include "platform/WebBrowser.h"

#include <webkit2/webkit2.h>

#include <optional>

#include "platform/CallbackGuard.h"
#include "platform/Forms.h"
#include "platform/gtk/NativeTypes.h"

// What the view knows of the load under way. WebKit reports FINISHED after a failed load too,
// and the error page shown for a failed load is a load of its own (STARTED ... FINISHED, under
// the failed page's URI): neither is a finished page load.
struct TWebBrowser::LoadState {
  bool Failed = false;
  bool ShowsErrorPage = false;
  std::optional<std::string> ErrorPageAskedFor;  // URI of an error page asked for, not started yet
  std::string CertificateProblems;               // why the engine refused this load's certificate
};

namespace {

std::unique_ptr<TControl::Native> WebViewNative() {
  auto native = std::make_unique<TControl::Native>();
  native->Widget = AdoptRef(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(native->Widget.get()));
  // GPU compositing when asked for; WebKit falls back to software rendering by itself where
  // the display has no GPU.
  webkit_settings_set_hardware_acceleration_policy(
      settings, GlobalUseGPURendering ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return native;
}

// Failures that are no fault of the page: another load took its place, the response became a
// download, or a plug-in took it over. WebKit shows no error page for them.
bool IsLoadTakenOver(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

std::string DescribeCertificateProblems(GTlsCertificateFlags flags) {
  static constexpr std::pair<GTlsCertificateFlags, const char*> kProblems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "issuer not trusted"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "issued for another host"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "unusable"},
  };
  std::string text;
  for (const auto& [flag, words] : kProblems) {
    if (!(flags & flag)) continue;
    text += text.empty() ? "" : ", ";
    text += words;
  }
  return text;
}

}  // namespace

struct WebBrowserSignals {
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* browser = static_cast<TWebBrowser*>(data);
    GuardCallback("page load", [&] {
      TWebBrowser::LoadState& load = *browser->FLoad;
      if (event == WEBKIT_LOAD_STARTED) {
        const char* uri = webkit_web_view_get_uri(view);
        load.ShowsErrorPage = load.ErrorPageAskedFor && *load.ErrorPageAskedFor == (uri ? uri : "");
        load.ErrorPageAskedFor.reset();
        load.Failed = false;
        load.CertificateProblems.clear();
      }
      if (event == WEBKIT_LOAD_FINISHED && !load.Failed && !load.ShowsErrorPage) browser->OnDidFinishLoad(browser);
    });
  }

  static gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags flags,
                                            gpointer data) {
    GuardCallback("page load", [&] {
      static_cast<TWebBrowser*>(data)->FLoad->CertificateProblems = DescribeCertificateProblems(flags);
    });
    return FALSE;  // refused, as by default; load-failed follows and reports it
  }

  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failingUri, GError* error,
                               gpointer data) {
    TWebBrowser::LoadState& load = *static_cast<TWebBrowser*>(data)->FLoad;
    load.Failed = true;
    if (IsLoadTakenOver(error)) return TRUE;
    const std::string uri = failingUri ? failingUri : "";
    GuardCallback("page " + uri + " not loaded", [&] {
      std::string reason = error->message;
      if (!load.CertificateProblems.empty()) reason += " (" + load.CertificateProblems + ")";
      ReportError("page " + uri + " not loaded", reason);
      // The engine's own error page, the way WebKit's default handler makes it, but asked for
      // here so that its load is known for what it is. Under the failed URI, so that reloading
      // it tries the page again.
      GCharPtr message(g_markup_escape_text(reason.c_str(), -1));
      const std::string page = std::string("<html><body>") + message.get() + "</body></html>";
      load.ErrorPageAskedFor = uri;
      webkit_web_view_load_alternate_html(view, page.c_str(), uri.c_str(), nullptr);
    });
    return TRUE;
  }
};

TWebBrowser::TWebBrowser(TComponent* owner, const TControlDecl& decl)
    : TControl(owner, decl, WebViewNative()), FLoad(std::make_unique<LoadState>()) {
  Native& n = NativeState();
  n.Signals.emplace_back(n.Widget.get(), "load-changed", WebBrowserSignals::OnLoadChanged, this);
  n.Signals.emplace_back(n.Widget.get(), "load-failed", WebBrowserSignals::OnLoadFailed, this);
  n.Signals.emplace_back(n.Widget.get(), "load-failed-with-tls-errors", WebBrowserSignals::OnLoadFailedWithTlsErrors,
                         this);
}

TWebBrowser::~TWebBrowser() {
  // The extension and anything else owned by the view go while the view still works.
  while (!Components().empty()) delete Components().back();
  NativeState().Signals.clear();
  webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(NativeWidget()));
}

void TWebBrowser::SetURL(const std::string& url) {
  size_t begin = 0;
  size_t end = url.size();
  while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) --end;
  FURL = url.substr(begin, end - begin);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(NativeWidget()), FURL.c_str());
}

bool TWebBrowser::SetEvent(const std::string& eventName, TNotifyEvent handler) {
  if (eventName != "OnDidFinishLoad") return false;
  OnDidFinishLoad = std::move(handler);
  return true;
}
