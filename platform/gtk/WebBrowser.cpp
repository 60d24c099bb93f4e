#include <webkit2/webkit2.h>

#include "platform/CallbackGuard.h"
#include "platform/Forms.h"
#include "platform/WebBrowser.h"
#include "platform/gtk/NativeTypes.h"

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

}  // namespace

struct WebBrowserSignals {
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* browser = static_cast<TWebBrowser*>(data);
    GuardCallback("page load", [&] { browser->LoadChanged(event); });
  }
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    static_cast<TWebBrowser*>(data)->LoadFailed();
    // No error page: loading one would itself finish and count as a finished page load.
    return TRUE;
  }
};

TWebBrowser::TWebBrowser(TComponent* owner, const TControlDecl& decl) : TControl(owner, decl, WebViewNative()) {
  Native& n = NativeState();
  n.Signals.emplace_back(n.Widget.get(), "load-changed", WebBrowserSignals::OnLoadChanged, this);
  n.Signals.emplace_back(n.Widget.get(), "load-failed", WebBrowserSignals::OnLoadFailed, this);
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

void TWebBrowser::LoadChanged(int event) {
  Native& n = NativeState();
  if (event == WEBKIT_LOAD_STARTED) n.LoadFailed = false;
  if (event == WEBKIT_LOAD_FINISHED && !n.LoadFailed) OnDidFinishLoad(this);
}

void TWebBrowser::LoadFailed() { NativeState().LoadFailed = true; }
