#pragma once
// Whether a download the web engine reports as finished is whole. The engine fails a download
// whose connection breaks, but takes an orderly close as the end of the body when the answer is
// HTTP/1.0 (a declared Content-Length not reached) or chunked (no terminating chunk): the
// length, and the document's own end, are checked here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What the answer said about its body.
struct TBodyFraming {
  bool OverHttp = false;  // an HTTP answer (a blob: or data: body cannot be cut on its way)
  // Content-Length, when it counts the bytes saved (no content coding was applied).
  std::optional<std::uint64_t> DeclaredLength;
};

// Empty when the saved file is whole as far as can be told; otherwise why it is not. A declared
// length must match the file's size. Without one, an HTTP body that is a PDF document or a ZIP
// archive (by its first bytes) must hold the end marker of its format: a PDF's "%%EOF" in its
// last 1024 bytes, a ZIP archive's end-of-central-directory record.
std::string WhyDownloadIsNotWhole(const std::filesystem::path& file, const TBodyFraming& framing);
