#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/NativeTypes.h"
#include "platform/gtk/RenderingDecision.h"

bool GlobalUseGPURendering = false;

namespace {

// SIGTERM and SIGINT close the application the way its main window's close button does. The
// signals arrive as main-loop events, so the close runs where a click on the button would.
class TCloseOnSignals {
 public:
  explicit TCloseOnSignals(TApplication& app)
      : FTerm(g_unix_signal_add(SIGTERM, OnSignal, &app)), FInt(g_unix_signal_add(SIGINT, OnSignal, &app)) {}
  ~TCloseOnSignals() {
    g_source_remove(FTerm);
    g_source_remove(FInt);
  }
  TCloseOnSignals(const TCloseOnSignals&) = delete;
  TCloseOnSignals& operator=(const TCloseOnSignals&) = delete;

 private:
  static gboolean OnSignal(gpointer app) {
    static_cast<TApplication*>(app)->Terminate();
    return G_SOURCE_CONTINUE;
  }
  guint FTerm;
  guint FInt;
};

// A dialog that runs its own loop (save, print) answers as if the user had closed it, so its
// loop ends and the code that waits for it sees a cancel.
void CloseDialogs() {
  GList* toplevels = gtk_window_list_toplevels();  // the windows are not referenced
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_DIALOG(l->data)) gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
  }
  g_list_free(toplevels);
}

}  // namespace

TApplication& Application() {
  static TApplication* application = new TApplication();  // lives until the process ends
  return *application;
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::SetArguments(int argc, char** argv) {
  FArguments.assign(argv, argv + argc);
  if (!FArguments.empty()) {
    GCharPtr base(g_path_get_basename(FArguments[0].c_str()));
    g_set_prgname(base.get());
  }
}

std::string TApplication::ParamStr(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= FArguments.size()) return {};
  return FArguments[static_cast<size_t>(index)];
}

std::string TApplication::ExeName() const {
  // The running image itself, wherever argv[0] says it was started from.
  GCharPtr link(g_file_read_link("/proc/self/exe", nullptr));
  return link ? std::string(link.get()) : ParamStr(0);
}

void TApplication::Initialize() {
  if (FInitialized) return;
  DecideRendering();
  if (!gtk_init_check(nullptr, nullptr)) {
    // The display GTK was told to use: --display, else the environment's.
    const char* display = gdk_get_display_arg_name();
    if (!display) display = g_getenv("DISPLAY");
    throw EGUIError(std::string("cannot open display \"") + (display ? display : "") + "\"");
  }
  FInitialized = true;
}

void TApplication::Run() {
  auto pending = std::move(FPendingForms);
  FPendingForms.clear();
  for (auto& create : pending) {
    TForm* form = create();
    if (!FMainForm) {
      FMainForm = form;
      form->OnClose = [this] { Terminate(); };
    }
  }
  if (FMainForm && !FTerminated) {
    const TCloseOnSignals closeOnSignals(*this);
    FMainForm->Show();
    FRunning = true;
    gtk_main();
    FRunning = false;
  }
  // The forms go while the toolkit is still there; with them their downloads and fetches.
  FMainForm = nullptr;
  while (!Components().empty()) delete Components().back();
  CancelAllTransfers();
}

void TApplication::Terminate() {
  if (FTerminated) return;
  FTerminated = true;
  // Every wait under way (a fetch, the opener) returns at once and the code after it does
  // nothing more; transfers stop now and leave no part file; dialogs are answered. The stack
  // then unwinds to gtk_main, which returns.
  BeginTermination();
  CancelAllTransfers();
  CloseDialogs();
  if (FRunning) gtk_main_quit();
}

std::string TApplication::Title() const {
  const char* name = g_get_application_name();
  return name ? name : "";
}

void TApplication::KeepStayOnTopFormsAbove() {
  // Wayland lets no client raise, stack or place its toplevels (nor keep one above the rest):
  // there a stay-on-top form is kept above the main window by becoming its child, centred over
  // it, as soon as the main window is on the screen. Elsewhere it is raised.
  const bool wayland = GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
  for (TForm* form : AllForms()) {
    if (form->FormStyle() != TFormStyle::StayOnTop || !form->Visible()) continue;
    if (!wayland) {
      if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(form->NativeWindow()))) gdk_window_raise(window);
    } else if (FMainForm && FMainForm != form && gtk_widget_get_mapped(GTK_WIDGET(FMainForm->NativeWindow()))) {
      ShowAsChildOf(*form, *FMainForm);
    }
  }
}
