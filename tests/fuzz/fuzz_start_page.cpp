// What the main window derives from the executable's path: folder, application name, start URL.
#include <cstdint>
#include <string>

#include "forms/rules/StartPage.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = FuzzFields(data, size, 2);
  const std::string_view exe = fields[0], service = fields[1];
  const std::string folder = DownloadFolderFromExecutable(exe);
  FUZZ_CHECK(folder.ends_with('/'));
  const std::string name = ApplicationNameFromExecutable(exe);
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.empty() || exe.find(".app") != std::string_view::npos);
  FUZZ_CHECK(StartUrl(service, name) == std::string(service) + "?p=mac&n=" + name);
  return 0;
}
