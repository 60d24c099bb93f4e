// Handing a text to the system's opener as one argument, with no shell in between, so nothing
// in the text can be split, substituted or run.
#include "platform/Opener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/CallbackGuard.h"
#include "platform/MainLoop.h"

extern char** environ;

namespace {
constexpr std::string_view kContext = "system opener";
constexpr long kWaitSliceNs = 2'000'000;  // 2 ms between looks at the opener
}  // namespace

void OpenWithSystemOpener(const std::string& text) {
  // An argument ends at its first NUL: passing the rest silently would open something else.
  if (text.find('\0') != std::string::npos) {
    ReportError(kContext, "a text holding U+0000 cannot be an argument; nothing was opened");
    return;
  }
  // posix_spawnp takes non-const pointers but does not write through them.
  char* const argv[] = {const_cast<char*>(kSystemOpenerCommand), const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = -1;
  if (const int rc = posix_spawnp(&pid, kSystemOpenerCommand, nullptr, nullptr, argv, environ); rc != 0) {
    ReportError(kContext, std::string("cannot start ") + kSystemOpenerCommand + ": " + std::strerror(rc));
    return;
  }
  // Where there is no desktop to hand the file to, the opener runs the application itself and
  // ends only with it: meanwhile the main loop keeps turning, as it does during a fetch.
  for (;;) {
    const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) return;
    ProcessPendingEvents();
    const timespec slice{0, kWaitSliceNs};
    nanosleep(&slice, nullptr);
  }
}
