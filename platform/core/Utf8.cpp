/*
 * Measures the UTF-8 sequence that starts at offset at, which must lie inside bytes. Length is the
 * sequence's byte count when well-formed, else 0. Taken is how many bytes to step past, at least
 * 1. The second-byte limits reject overlong forms, surrogates and values above U+10FFFF.
 */
#include "platform/Utf8.h"

TUtf8Sequence Utf8SequenceAt(std::string_view bytes, size_t at) {
  const auto byteAt = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b = byteAt(at);
  if (b < 0x80) return {1, 1};
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0, 1};
  }
  size_t taken = 1;
  while (taken < length && at + taken < bytes.size()) {
    const unsigned char c = byteAt(at + taken);
    const bool ok = taken == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) break;
    ++taken;
  }
  // Example: E2 41 fails at the second byte and gives {0, 1}, so 41 is read next as its own
  // character.
  return {taken == length ? length : 0, taken};
}
