#pragma once
// The boundary between native callbacks and the client's code: no exception crosses it.
#include <exception>
#include <string_view>

// Writes one line "PelloryDadev: <context>: <message>" on stderr.
void ReportError(std::string_view context, std::string_view message) noexcept;

// Runs `work`; an exception it raises is reported with `context` and goes no further.
template <class F>
void GuardCallback(std::string_view context, F&& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    ReportError(context, e.what());
  } catch (...) {
    ReportError(context, "unknown error");
  }
}
