#pragma once
// What the fuzz targets share: cutting one input into several texts, and a check that stops
// the run (a finding) when a rule breaks its own promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/Utf8.h"

// Texts in one input are separated by "|||" (short enough for the fuzzer to find, rare in
// links and paths); missing texts are empty.
inline std::vector<std::string_view> FuzzFields(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const size_t cut = rest.find("|||");
    if (cut == std::string_view::npos) break;
    fields.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut + 3);
  }
  fields.push_back(rest);
  fields.resize(count);
  return fields;
}

inline bool IsValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const TUtf8Sequence sequence = Utf8SequenceAt(text, at);
    if (sequence.Length == 0) return false;
    at += sequence.Length;
  }
  return true;
}

#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
