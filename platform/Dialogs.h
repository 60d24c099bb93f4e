#pragma once
// The save dialog.
#include <string>

class TSaveDialog {
 public:
  // Set before Execute: the proposed name. After a confirmed Execute: the chosen full path.
  std::string FileName;
  // Shows the native save dialog modally; true when the user confirms, false when cancelled.
  bool Execute();
};
