// The web-browser extension's MIME-type tables. Toolkit-free, so every backend shares them.
#include <algorithm>
#include <iterator>
#include <cctype>
#include <string>
#include <utility>

#include "platform/WebBrowserExt.h"

namespace {

// Extension for each MIME type the service is known to hand over, and the common office,
// archive, image and media types a user may download.
constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
    {"application/pdf", "pdf"},
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/csv", "csv"},
    {"text/xml", "xml"},
    {"application/xml", "xml"},
    {"application/json", "json"},
    {"application/rtf", "rtf"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/gzip", "gz"},
    {"application/x-gzip", "gz"},
    {"application/x-tar", "tar"},
    {"application/x-7z-compressed", "7z"},
    {"application/vnd.rar", "rar"},
    {"application/msword", "doc"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/vnd.oasis.opendocument.presentation", "odp"},
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/svg+xml", "svg"},
    {"image/tiff", "tif"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"video/mp4", "mp4"},
    {"text/calendar", "ics"},
    {"text/vcard", "vcf"},
    {"application/vnd.ms-outlook", "msg"},
};

// Navigation responses of these types are saved rather than shown, even where the web view
// could show them: the service hands documents over this way.
constexpr std::string_view kDownloadable[] = {
    "application/pdf",
    "application/octet-stream",
    "application/zip",
    "application/x-zip-compressed",
    "application/gzip",
    "application/x-gzip",
    "application/x-tar",
    "application/x-7z-compressed",
    "application/vnd.rar",
    "application/rtf",
    "text/csv",
    "application/msword",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.ms-excel",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.ms-powerpoint",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.oasis.opendocument.text",
};

// "Text/CSV; charset=utf-8" -> "text/csv".
std::string EssenceOf(std::string_view mimeType) {
  // Everything before the first ';' is kept. When there is none, find gives npos and substr keeps
  // the whole text.
  std::string essence(mimeType.substr(0, mimeType.find(';')));
  // The cast keeps bytes above 0x7F from reaching isspace as negative values, which is undefined.
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!essence.empty() && isSpace(essence.back())) essence.pop_back();
  // Trailing spaces go first, so an all-space type is already empty here and nothing more is
  // erased.
  essence.erase(essence.begin(), std::find_if_not(essence.begin(), essence.end(), isSpace));
  // Both tables are written in lower case, so lowering the type lets a plain == match whatever
  // case the server sent.
  std::transform(essence.begin(), essence.end(), essence.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return essence;
}

}  // namespace

// Returns the extension with its dot, for example "IMAGE/JPEG; q=1" gives ".jpg". An unknown or
// empty type gives an empty string. Several types share one extension, and the first matching row
// wins.
std::string TWebBrowserExt::FileExtForMimeType(std::string_view mimeType) {
  const std::string essence = EssenceOf(mimeType);
  for (const auto& [type, extension] : kExtensions)
    if (type == essence) return "." + std::string(extension);
  return {};
}

// The two tables are independent. "application/octet-stream" counts as downloadable yet has no row
// in kExtensions, so FileExtForMimeType gives it no extension.
bool TWebBrowserExt::IsDownloadableMimeType(std::string_view mimeType) {
  const std::string essence = EssenceOf(mimeType);
  // Only the essence is compared, so parameters such as a charset never stop a match.
  return std::find(std::begin(kDownloadable), std::end(kDownloadable), essence) != std::end(kDownloadable);
}
