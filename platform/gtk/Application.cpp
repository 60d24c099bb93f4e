#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/NativeTypes.h"

bool GlobalUseGPURendering = false;

namespace {

// Whether the machine has a GPU the web view could render with: a DRM render node. Without one,
// GPU rendering would mean GL emulated on the CPU, slower to start and far heavier than
// WebKit's own software path.
bool MachineHasGpu() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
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
  if (!gtk_init_check(nullptr, nullptr)) {
    // The display GTK was told to use: --display, else the environment's.
    const char* display = gdk_get_display_arg_name();
    if (!display) display = g_getenv("DISPLAY");
    throw EGUIError(std::string("cannot open display \"") + (display ? display : "") + "\"");
  }
  // Like the preference for GPU rendering on a machine without a suitable GPU: turned off
  // again here, before the first web view reads it.
  if (GlobalUseGPURendering && !MachineHasGpu()) GlobalUseGPURendering = false;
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
    FMainForm->Show();
    FRunning = true;
    gtk_main();
    FRunning = false;
  }
  // The forms go while the toolkit is still there.
  FMainForm = nullptr;
  while (!Components().empty()) delete Components().back();
}

void TApplication::Terminate() {
  FTerminated = true;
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
