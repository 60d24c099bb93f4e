#pragma once
// Reading UTF-8 strictly, one sequence at a time.
#include <cstddef>
#include <string_view>

struct TUtf8Sequence {
  size_t Length;  // bytes of the well-formed sequence at that place, or 0 when it is ill-formed
  size_t Taken;   // bytes to step over: Length, or the maximal ill-formed subpart (at least 1)
};

// The sequence starting at `at` (before the end of `bytes`). Strict: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF.
TUtf8Sequence Utf8SequenceAt(std::string_view bytes, size_t at);
