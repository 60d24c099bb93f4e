// What is done with an ended download and with an action file's first line, and the name a
// fetched link is saved under.
#include <cstdint>
#include <string>

#include "forms/rules/Completion.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = FuzzFields(data, size, 3);
  const std::string_view line = fields[0], messaging = fields[1], callback = fields[2];

  const TCompletionAction action = CompletionActionFor(line);
  if (line.ends_with("print.pdf")) {
    FUZZ_CHECK(action == TCompletionAction::Print);
  } else if (line.ends_with("paction.txt")) {
    FUZZ_CHECK(action == TCompletionAction::RunActionFile);
  } else {
    FUZZ_CHECK(action == TCompletionAction::Open);
  }

  const std::string name = LinkFileName(line);
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(line.ends_with(name));
  FUZZ_CHECK(line.find('/') != std::string_view::npos || name == line);

  const bool marked = (!messaging.empty() && line.find(messaging) != std::string_view::npos) ||
                      (!callback.empty() && line.find(callback) != std::string_view::npos);
  FUZZ_CHECK((ActionLineActionFor(line, messaging, callback) == TActionLineAction::OpenLink) == marked);
  return 0;
}
