#pragma once
// The main thread's event loop, as far as blocking work needs to keep it turning.

// Runs the main loop's pending events once, without blocking when there are none.
void ProcessPendingEvents();
