#pragma once
// Printing with no person at the print dialog, for the printing tests: a printer chosen by name,
// an output file, and an operation run as the print information stands. The client itself
// always prints through the dialog; these live with the tests and are linked only into them.
#include <string>

#include "platform/Printing.h"

namespace testsupport {

void SetPrinterName(TPrintInfo& info, const std::string& name);
// The file the "Print to File" printer writes, as PDF.
void SetOutputFile(TPrintInfo& info, const std::string& path);
// Prints without a dialog; true when the job was sent (or the pages exported).
bool RunOperationWithoutDialog(TPrintOperation& operation);

}  // namespace testsupport
