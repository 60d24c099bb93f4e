#pragma once
// Handing a path or link to the system's opener (the command that opens a file with its
// default application and a link in the default browser).
#include <string>

// The opener's command name, found through PATH: "xdg-open" on freedesktop systems.
extern const char* const kSystemOpenerCommand;

// Starts the opener without a shell, with `text` as its one argument exactly as given (UTF-8),
// and waits for it to end, turning the main loop meanwhile (RunMainLoopUntil); its exit status
// is dropped. Once the application is terminating nothing is started, and a wait under way
// returns at once, leaving the opener to run on its own. A text holding U+0000 cannot be an
// argument: it is reported on stderr and nothing is run. A failure to start is reported on
// stderr too, naming the missing program when it is not found; nothing is raised.
void OpenWithSystemOpener(const std::string& text);
