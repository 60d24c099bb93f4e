// Download naming: a target is in the download folder and carries the type's extension, or
// the path error is raised and nothing is named.
#include <cstdint>
#include <string>

#include "forms/rules/DownloadNaming.h"
#include "platform/Exceptions.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = FuzzFields(data, size, 3);
  const std::string_view sPath = fields[0], uri = fields[1], fileExt = fields[2];
  try {
    const std::string target = DownloadTarget(sPath, uri, fileExt);
    FUZZ_CHECK(target.starts_with(sPath));
    FUZZ_CHECK(target == sPath || target.ends_with(fileExt));
    if (target != sPath) {
      // sPath, one "/" when it does not end in one, the URI's name (no "/" in it), the extension.
      std::string_view name = std::string_view(target).substr(sPath.size());
      if (!sPath.empty() && !sPath.ends_with('/')) {
        FUZZ_CHECK(name.starts_with('/'));
        name.remove_prefix(1);
      }
      name.remove_suffix(fileExt.size());
      FUZZ_CHECK(name.find('/') == std::string_view::npos);
    }
    // Only a named target is checked: with no name the folder alone is the answer, untested
    // (the folder is the client's own, derived from where it runs).
    if (target != sPath)
      for (const char c : target) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    FUZZ_CHECK(AsksWhereToSave(target) == target.ends_with("download.pdf"));
  } catch (const EInOutArgumentException& e) {
    FUZZ_CHECK(e.Message().starts_with("Invalid characters in path\n["));
  }
  FUZZ_CHECK(ProposedSaveName(fileExt) == "descarga" + std::string(fileExt));
  return 0;
}
