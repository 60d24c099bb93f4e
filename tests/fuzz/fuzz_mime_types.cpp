// The MIME type tables: any Content-Type gives an extension from the table (or none), and the
// answer does not depend on letter case or parameters.
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/WebBrowserExt.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string type(reinterpret_cast<const char*>(data), size);
  const std::string extension = TWebBrowserExt::FileExtForMimeType(type);
  FUZZ_CHECK(extension.empty() || (extension.size() <= 8 && extension[0] == '.'));
  for (const char c : extension) FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '.');
  const bool downloadable = TWebBrowserExt::IsDownloadableMimeType(type);

  std::string upper = type;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FUZZ_CHECK(TWebBrowserExt::FileExtForMimeType(upper) == extension);
  FUZZ_CHECK(TWebBrowserExt::IsDownloadableMimeType(upper) == downloadable);
  if (type.find(';') == std::string::npos) {
    FUZZ_CHECK(TWebBrowserExt::FileExtForMimeType(type + "; charset=utf-8") == extension);
    FUZZ_CHECK(TWebBrowserExt::IsDownloadableMimeType(type + ";x") == downloadable);
  }
  return 0;
}
