#pragma once
// The boundary between native callbacks and the client's code, and the one way the client
// writes a line on stderr. No exception crosses it.
#include <exception>
#include <string>
#include <string_view>

// The longest text a report shows of one field before cutting it (in characters).
inline constexpr size_t kReportedTextLimit = 300;

// `text` as a report shows it: every control character (C0 with NUL, DEL, C1) and every byte
// that is not part of valid UTF-8 written as \xNN, so that a page or a file can neither drive
// the terminal that shows the log nor split or end a line; a text longer than
// kReportedTextLimit characters keeps its beginning and its end around
// "… (N characters in all) …". The result holds no control character.
std::string ReportedText(std::string_view text);

// Writes one line "PelloryDadev: <context>: <message>" on stderr, both shown as ReportedText
// shows them. Allocates nothing, so it can run in any catch block.
void ReportError(std::string_view context, std::string_view message) noexcept;
// The same without a context: "PelloryDadev: <message>".
void ReportError(std::string_view message) noexcept;

// The whole message of an exception: what() is a C string that a NUL inside the message
// would end early, so the client's own exceptions hand over their full text.
std::string_view MessageOf(const std::exception& e) noexcept;

// Runs `work`; an exception it raises is reported with `context` and goes no further.
template <class F>
void GuardCallback(std::string_view context, F&& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    ReportError(context, MessageOf(e));
  } catch (...) {
    ReportError(context, "unknown error");
  }
}
