#include "platform/gtk/RenderingDecision.h"

#include <glib.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/Forms.h"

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

struct TEnvironmentSwitch {
  const char* Name;
  const char* Value;
  bool Set;  // by us: a value the user gave is theirs and stays
};

// What keeps GL unloaded where nothing renders with it. GDK reads its switch in gtk_init and
// would otherwise pick its visuals by asking GL; WebKit's UI side reads its switch when it
// starts the first web process and would otherwise open a GL display to offer the web
// process GPU buffers, which software rendering never uses.
std::array<TEnvironmentSwitch, 2> NoGLSwitches = {{
    {"GDK_GL", "disable", false},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1", false},
}};

// Runs first in the event loop: by then gtk_init has read GDK's switch and the main window's
// web view has started its web process, so nothing reads them any more.
gboolean RemoveNoGLSwitches(gpointer) {
  for (auto& entry : NoGLSwitches)
    if (entry.Set) {
      g_unsetenv(entry.Name);
      entry.Set = false;
    }
  return G_SOURCE_REMOVE;
}

}  // namespace

void DecideRendering() {
  // Like the preference for GPU rendering on a machine without a suitable GPU: turned off
  // again here, before the toolkit and the first web view read it.
  if (MachineHasGpu()) return;
  GlobalUseGPURendering = false;
  bool anySet = false;
  for (auto& entry : NoGLSwitches)
    if (!entry.Set && !g_getenv(entry.Name)) {
      g_setenv(entry.Name, entry.Value, TRUE);
      entry.Set = anySet = true;
    }
  if (anySet) g_idle_add_full(G_PRIORITY_HIGH, RemoveNoGLSwitches, nullptr, nullptr);
}
