// The main loop for waits and work handed over from other threads, on GLib's default context.
#include "platform/MainLoop.h"

#include <glib.h>

#include <atomic>

#include "platform/CallbackGuard.h"

namespace {

std::atomic<bool> TerminationBegun{false};

gboolean KeepTicking(gpointer) { return G_SOURCE_CONTINUE; }

// Owns a timer that only wakes the loop, so a wait looks at its condition every slice.
class TWakeTimer {
 public:
  explicit TWakeTimer(int ms) : FId(g_timeout_add(static_cast<guint>(ms > 0 ? ms : 1), KeepTicking, nullptr)) {}
  ~TWakeTimer() { g_source_remove(FId); }
  TWakeTimer(const TWakeTimer&) = delete;
  TWakeTimer& operator=(const TWakeTimer&) = delete;

 private:
  guint FId;
};

gboolean RunPosted(gpointer data) {
  GuardCallback("main loop", [data] { (*static_cast<std::function<void()>*>(data))(); });
  return G_SOURCE_REMOVE;
}

void FreePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool RunMainLoopUntil(const std::function<bool()>& done, int sliceMs) {
  const TWakeTimer wake(sliceMs);
  while (!done() && !Terminating()) g_main_context_iteration(nullptr, TRUE);
  return done();
}

void PostToMainLoop(std::function<void()> work) {
  // g_idle_add is safe from any thread and wakes the loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new std::function<void()>(std::move(work)), FreePosted);
}

void BeginTermination() noexcept {
  TerminationBegun = true;
  g_main_context_wakeup(nullptr);
}

bool Terminating() noexcept { return TerminationBegun; }
