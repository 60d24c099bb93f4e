/*
 * Judges whether a saved download is whole and returns an empty string if so, else the reason. A
 * declared body length must equal the file size exactly. Without one, only a body fetched over
 * HTTP is checked, by its format: a PDF needs its end marker in its last 1024 bytes, and a ZIP
 * needs its end record in its last 65557 bytes.
 */
#include "platform/DownloadCompleteness.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPdfStart = "%PDF-";
constexpr std::string_view kPdfEnd = "%%EOF";
constexpr std::uintmax_t kPdfEndWithin = 1024;  // where readers look for the end marker
constexpr std::string_view kZipStart("PK\x03\x04", 4);
constexpr std::string_view kZipEnd("PK\x05\x06", 4);
constexpr std::uintmax_t kZipEndWithin = 22 + 65535;  // the record and its longest comment

// The first `count` bytes of the file, and its last `count` bytes.
bool ReadEnds(const fs::path& file, std::uintmax_t size, std::uintmax_t count, std::string& head, std::string& tail) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // The head holds at most 8 bytes, which covers either start marker; a shorter file gives a
  // shorter head.
  head.resize(std::min<std::uintmax_t>(size, 8));
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  tail.resize(std::min(size, count));
  in.seekg(static_cast<std::streamoff>(size - tail.size()));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  return static_cast<bool>(in);
}

}  // namespace

std::string WhyDownloadIsNotWhole(const fs::path& file, const TBodyFraming& framing) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return "the saved file cannot be read: " + ec.message();
  if (framing.DeclaredLength) {
    if (size == *framing.DeclaredLength) return {};
    return "the body ended after " + std::to_string(size) + " of the " + std::to_string(*framing.DeclaredLength) +
           " bytes it declared";
  }
  // With no declared length and no HTTP framing there is nothing to check against, so the file
  // counts as whole.
  if (!framing.OverHttp) return {};
  std::string head, tail;
  if (!ReadEnds(file, size, kZipEndWithin, head, tail))
    return "the saved file cannot be read: " + std::string(std::strerror(errno));
  if (head.starts_with(kPdfStart)) {
    // The tail can hold up to 65557 bytes, so only its last 1024 are searched. A 500-byte file
    // gives a start of 500 - 500 = 0, so the whole tail is searched.
    const std::string_view last =
        std::string_view(tail).substr(tail.size() - std::min<std::uintmax_t>(tail.size(), kPdfEndWithin));
    if (last.find(kPdfEnd) == std::string_view::npos) return "the PDF document ends before its end marker (%%EOF)";
  } else if (head.starts_with(kZipStart)) {
    if (tail.find(kZipEnd) == std::string::npos) return "the ZIP archive ends before its central directory";
  }
  return {};
}
