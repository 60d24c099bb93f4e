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

extern char** environ;

namespace {
constexpr std::string_view kContext = "system opener";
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
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}
