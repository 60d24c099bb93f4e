// The main loop's turn for blocking work, on GLib's default main context.
#include "platform/MainLoop.h"

#include <glib.h>

namespace {
// Enough for everything that is ready to run, yet a source that is always ready (an idle
// handler that keeps itself) cannot hold the caller here for good.
constexpr int kMaxDispatchesPerTurn = 100;
}  // namespace

void ProcessPendingEvents() {
  for (int dispatched = 0; dispatched < kMaxDispatchesPerTurn && g_main_context_iteration(nullptr, FALSE);
       ++dispatched) {
  }
}
