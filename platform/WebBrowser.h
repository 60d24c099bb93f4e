#pragma once
// The web view control.
#include <memory>
#include <string>

#include "platform/Controls.h"

class TWebBrowser : public TControl {
 public:
  TWebBrowser(TComponent* owner, const TControlDecl& decl);
  ~TWebBrowser() override;

  // Removes every character up to U+0020 from both ends of `url`, keeps the result as the
  // URL and starts loading it; returns without waiting for the page.
  void SetURL(const std::string& url);
  const std::string& URL() const { return FURL; }

  // Raised on the main thread each time a page has finished loading; not when a load fails.
  // A page that cannot be loaded (refused, unknown host, time-out, certificate refused...) is
  // reported on stderr with the reason, and the view shows the engine's error page in its
  // place, which is no finished page load either.
  TNotifyEvent OnDidFinishLoad;

  bool SetEvent(const std::string& eventName, TNotifyEvent handler) override;

  struct LoadState;

 private:
  friend struct WebBrowserSignals;
  std::string FURL;
  std::unique_ptr<LoadState> FLoad;
};
