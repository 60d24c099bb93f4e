// Handing a text to the system's opener as one argument, with no shell in between, so nothing
// in the text can be split, substituted or run.
#include "platform/Opener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/CallbackGuard.h"
#include "platform/MainLoop.h"

extern char** environ;

namespace {
constexpr std::string_view kContext = "system opener";
constexpr int kWaitSliceMs = 5;  // between looks at the opener

std::string StartFailure(int error) {
  const std::string program = kSystemOpenerCommand;
  if (error == ENOENT)
    return "the program \"" + program + "\" is missing: no " + program +
           " on the search path (PATH); nothing was opened";
  return "cannot start \"" + program + "\": " + std::strerror(error) + "; nothing was opened";
}

}  // namespace

void OpenWithSystemOpener(const std::string& text) {
  if (Terminating()) return;  // nothing is opened once the application is ending
  // An argument ends at its first NUL: passing the rest silently would open something else.
  if (text.find('\0') != std::string::npos) {
    ReportError(kContext, "a text holding U+0000 cannot be an argument; nothing was opened");
    return;
  }
  // posix_spawnp takes non-const pointers but does not write through them.
  char* const argv[] = {const_cast<char*>(kSystemOpenerCommand), const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = -1;
  if (const int rc = posix_spawnp(&pid, kSystemOpenerCommand, nullptr, nullptr, argv, environ); rc != 0) {
    ReportError(kContext, StartFailure(rc));
    return;
  }
  // Where there is no desktop to hand the file to, the opener runs the application itself and
  // ends only with it: meanwhile the main loop keeps turning, as it does during a fetch. When
  // the application terminates the wait ends and the opener is left to run on its own.
  RunMainLoopUntil(
      [pid] {
        const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
        return ended == pid || (ended < 0 && errno != EINTR);
      },
      kWaitSliceMs);
}
