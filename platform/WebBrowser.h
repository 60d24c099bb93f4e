#pragma once
// The web view control.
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
  TNotifyEvent OnDidFinishLoad;

  bool SetEvent(const std::string& eventName, TNotifyEvent handler) override;

 private:
  friend struct WebBrowserSignals;
  void LoadChanged(int event);
  void LoadFailed();
  std::string FURL;
};
