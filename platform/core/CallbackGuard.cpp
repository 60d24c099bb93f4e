// The one line on stderr that the callback boundaries report with.
#include "platform/CallbackGuard.h"

#include <cstdio>

// Runs inside catch blocks of noexcept callbacks, so it allocates nothing and cannot throw;
// fwrite keeps any NUL in the texts from cutting the line short.
void ReportError(std::string_view context, std::string_view message) noexcept {
  static constexpr std::string_view kPrefix = "PelloryDadev: ";
  static constexpr std::string_view kSeparator = ": ";
  flockfile(stderr);
  std::fwrite(kPrefix.data(), 1, kPrefix.size(), stderr);
  std::fwrite(context.data(), 1, context.size(), stderr);
  std::fwrite(kSeparator.data(), 1, kSeparator.size(), stderr);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  funlockfile(stderr);
  std::fflush(stderr);
}
