// The one line on stderr that the callback boundaries (and the main block) report with, and
// how text from outside is shown in it.
#include "platform/CallbackGuard.h"

#include <cstdio>

#include "platform/Exceptions.h"
#include "platform/Utf8.h"

namespace {

// Shown of a text that is too long: its first and last characters around the cut.
constexpr size_t kHeadCharacters = kReportedTextLimit * 2 / 3;
constexpr size_t kTailCharacters = kReportedTextLimit - kHeadCharacters;

// One character of the text as a report shows it: `Length` bytes starting where it was found,
// written as they are, or each as \xNN when `Escaped`.
struct TShownCharacter {
  size_t Length;
  bool Escaped;
};

// The next character of `text` at `at` (which is before its end). UTF-8 is read strictly, so
// that no sequence can stand for a control character; an ill-formed piece counts as one
// character, escaped.
TShownCharacter NextCharacter(std::string_view text, size_t at) {
  const TUtf8Sequence sequence = Utf8SequenceAt(text, at);
  if (sequence.Length == 0) return {sequence.Taken, true};
  const auto lead = static_cast<unsigned char>(text[at]);
  const bool c0Control = lead < 0x20 || lead == 0x7F;
  const bool c1Control = lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;  // U+0080..U+009F
  return {sequence.Length, c0Control || c1Control};
}

size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += NextCharacter(text, at).Length) ++count;
  return count;
}

// Hands `text`, as shown, to `put` in pieces (put(const char*, size_t)); allocates nothing.
template <class Put>
void ShowText(std::string_view text, Put&& put) {
  const size_t total = CountCharacters(text);
  const bool cut = total > kReportedTextLimit;
  size_t index = 0;
  for (size_t at = 0; at < text.size(); ++index) {
    const TShownCharacter c = NextCharacter(text, at);
    if (cut && index == kHeadCharacters) {
      char note[64];
      const int n = std::snprintf(note, sizeof note, "\u2026 (%zu characters in all) \u2026", total);
      put(note, static_cast<size_t>(n));
    }
    if (!cut || index < kHeadCharacters || index >= total - kTailCharacters) {
      if (!c.Escaped) {
        put(text.data() + at, c.Length);
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < c.Length; ++i) {
          const auto b = static_cast<unsigned char>(text[at + i]);
          const char escaped[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
          put(escaped, sizeof escaped);
        }
      }
    }
    at += c.Length;
  }
}

void PutOnStderr(const char* data, size_t size) { std::fwrite(data, 1, size, stderr); }

void WriteReportLine(const std::string_view* context, std::string_view message) noexcept {
  static constexpr std::string_view kPrefix = "PelloryDadev: ";
  static constexpr std::string_view kSeparator = ": ";
  flockfile(stderr);
  PutOnStderr(kPrefix.data(), kPrefix.size());
  if (context) {
    ShowText(*context, PutOnStderr);
    PutOnStderr(kSeparator.data(), kSeparator.size());
  }
  ShowText(message, PutOnStderr);
  std::fputc('\n', stderr);
  funlockfile(stderr);
  std::fflush(stderr);
}

}  // namespace

std::string ReportedText(std::string_view text) {
  std::string shown;
  ShowText(text, [&](const char* data, size_t size) { shown.append(data, size); });
  return shown;
}

void ReportError(std::string_view context, std::string_view message) noexcept {
  WriteReportLine(&context, message);
}

void ReportError(std::string_view message) noexcept { WriteReportLine(nullptr, message); }

std::string_view MessageOf(const std::exception& e) noexcept {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return e.what();
}
