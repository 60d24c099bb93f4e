#pragma once
// The main thread's event loop, as far as waits, work from other threads and the end of the
// application need it.
#include <functional>

// Runs the main loop (main thread only) until `done()` gives true or the application is
// terminating, looking at `done()` after every event and at least every `sliceMs`. Waits may
// nest: one started from an event of another runs first. Returns what `done()` gives last.
bool RunMainLoopUntil(const std::function<bool()>& done, int sliceMs = 10);

// Queues `work` to run once on the main thread, from its loop; callable from any thread. An
// exception it raises is reported on stderr and goes no further.
void PostToMainLoop(std::function<void()> work);

// The application is ending: from now on every wait returns at once and nothing new is started
// (no fetch, no opener). It cannot be undone.
void BeginTermination() noexcept;
bool Terminating() noexcept;
