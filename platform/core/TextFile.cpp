/*
 * Reads a whole file and turns its bytes into lines of UTF-8 text for a string list. ReadWholeFile
 * collects the bytes. DecodeTextBytes picks a decoder from the byte-order mark (UTF-8, UTF-16
 * little or big endian, otherwise UTF-8 without a mark) and drops the mark. SplitTextLines then
 * cuts the text at CR, LF or CRLF. Ill-formed input never throws, since each bad sequence or
 * unpaired surrogate becomes U+FFFD; only opening or reading the file raises EFOpenError.
 */
#include "platform/TextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects cp at most 0x10FFFF, which every caller here keeps. Example: 0xFFFD takes the three-byte
// branch and gives 0xEF, 0xBF, 0xBD.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Copies valid UTF-8 through and puts one U+FFFD in place of each maximal ill-formed
// subpart, so that a stray byte never swallows the valid characters after it.
std::string DecodeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // A Length of 0 means the bytes at i do not start a well-formed character. Taken is at least 1
    // in every case, so the loop always advances.
    const TUtf8Sequence sequence = Utf8SequenceAt(bytes, i);
    if (sequence.Length != 0) {
      out.append(bytes.substr(i, sequence.Length));
    } else {
      AppendUtf8(out, kReplacement);
    }
    // Example: "\xE2\x82" at the end of the input gives Taken 2 and Length 0, so both bytes become
    // one U+FFFD.
    i += sequence.Taken;
  }
  return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unitAt = [&](size_t k) -> char16_t {
    const auto b0 = static_cast<unsigned char>(bytes[k]);
    const auto b1 = static_cast<unsigned char>(bytes[k + 1]);
    return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  };
  // A trailing odd byte is not a unit; it is handled after the loop.
  const size_t units = bytes.size() / 2;
  for (size_t u = 0; u < units; ++u) {
    const char16_t unit = unitAt(2 * u);
    // A high surrogate followed by a low one forms one code point. Example: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < units) {
      const char16_t next = unitAt(2 * (u + 1));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
        ++u;
        continue;
      }
    }
    // A lone low surrogate, or a high one that is last or not followed by a low one, becomes
    // U+FFFD.
    AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : static_cast<char32_t>(unit));
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
  return out;
}

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Owns a file descriptor for the life of one read.
struct TFileDescriptor {
  int Fd;
  ~TFileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

[[noreturn]] void RaiseOpenError(const std::string& fileName, int error) {
  throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(error));
}

std::string ReadWholeFile(const std::string& fileName) {
  const TFileDescriptor file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.Fd < 0) RaiseOpenError(fileName, errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.Fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // errno is passed before anything else can change it.
      RaiseOpenError(fileName, errno);  // a folder ends here too (EISDIR)
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace

std::string DecodeTextBytes(std::string_view bytes) {
  // The mark is removed so that it does not appear as a character at the start of the first line.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return DecodeUtf8(bytes.substr(3));
  if (StartsWith(bytes, "\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (StartsWith(bytes, "\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  return DecodeUtf8(bytes);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CRLF counts as one break, and a lone CR or LF each ends a line. Example: "a\r\nb\n\nc" gives
    // "a", "b", "", "c".
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  // A final break adds no empty line, so "a\n" gives just "a" and an empty text gives no lines.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void TStringList::LoadFromFile(const std::string& fileName) {
  // The file's lines replace every line the list held.
  SetText(DecodeTextBytes(ReadWholeFile(fileName)));
}

void TStringList::SetText(std::string_view text) { FLines = SplitTextLines(text); }
