// The main window itself: its published fields and methods, its set-up (FormCreate) and the
// splash window's end at the first finished page load.
#include "forms/UnitMain.h"

#include "app/BuildSettings.h"
#include "forms/UnitFormSplash.h"
#include "forms/rules/StartPage.h"

TFormMain* FormMain = nullptr;

// The declaration's OnCreate entry names FormCreate, and WebBrowserDidFinishLoad is named on the
// web view child.
TFormMain::TFormMain(TComponent* owner) : TForm(owner, FormMainDecl) {}

void TFormMain::SetPublishedField(const std::string& name, TComponent* component) {
  if (name == "WebBrowser") WebBrowser = dynamic_cast<TWebBrowser*>(component);
}

// Maps a handler name from the declaration or the menu to an event bound to this window; an
// unknown name gives an empty event.
TNotifyEvent TFormMain::MethodAddress(std::string_view name) {
  struct Published {
    std::string_view Name;
    void (TFormMain::*Method)(TObject*);
  };
  static constexpr Published kMethods[] = {
      {"FormCreate", &TFormMain::FormCreate},
      {"WebBrowserDidFinishLoad", &TFormMain::WebBrowserDidFinishLoad},
      {"MenuCopiarClick", &TFormMain::MenuCopiarClick},
      {"MenuPegarClick", &TFormMain::MenuPegarClick},
      {"MenuCortarClick", &TFormMain::MenuCortarClick},
  };
  for (const Published& p : kMethods)
    if (p.Name == name) return TNotifyEvent(this, p.Method, std::string(p.Name));
  return {};
}

void TFormMain::FormCreate(TObject*) {
  // WebBrowser must already be bound here, since it is wrapped and then given the start page; both
  // download events are forwarded to the private handlers.
  FWebBrowserExt = new TWebBrowserExt(WebBrowser);
  FWebBrowserExt->OnDownloadStart = [this](TObject* sender, const std::string& uri, const std::string& fileExt,
                                           std::string& fileName) {
    WebBrowserExtDownloadStart(sender, uri, fileExt, fileName);
  };
  FWebBrowserExt->OnDownloadStateChange = [this](TObject* sender, const std::string& fileName, TDownloadState state) {
    WebBrowserExtDownloadStateChange(sender, fileName, state);
  };
  // This overrides the declared 560 x 562 size.
  SetWidth(1280);
  SetHeight(720);
  CrearMenuMac();
  const std::string executable = Application().ParamStr(0);
  // Both values come from the executable path: "/Apps/My App.app/Contents/MacOS/x" gives "/Apps/My
  // App.app/Contents/Resources/StartUp/" and "MyApp".
  sPath = DownloadFolderFromExecutable(executable);
  const std::string applicationName = ApplicationNameFromExecutable(executable);
  // The start page is kServiceAddress followed by "?p=mac&n=" and the name; an empty name leaves n
  // empty.
  WebBrowser->SetURL(StartUrl(kServiceAddress, applicationName));
}

void TFormMain::WebBrowserDidFinishLoad(TObject*) {
  // Only the first finished load frees the splash; later loads find FormSplash null and return.
  if (!FormSplash) return;
  delete FormSplash;
  FormSplash = nullptr;
}
