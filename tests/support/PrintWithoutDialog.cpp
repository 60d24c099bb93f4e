#include "tests/support/PrintWithoutDialog.h"

#include "platform/Exceptions.h"
#include "platform/gtk/PrintingNative.h"

namespace testsupport {

void SetPrinterName(TPrintInfo& info, const std::string& name) {
  gtk_print_settings_set_printer(info.NativeState().Settings.get(), name.c_str());
}

void SetOutputFile(TPrintInfo& info, const std::string& path) {
  const std::string uri = TFileURL::FileURLWithPath(path).AbsoluteString();
  GtkPrintSettings* settings = info.NativeState().Settings.get();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
}

bool RunOperationWithoutDialog(TPrintOperation& operation) {
  // GTK hands a job without a dialog only to real printers, never to its virtual "Print to
  // File" printer (gtkprintoperation-unix.c skips virtual printers when it looks one up), so an
  // output file is written by exporting the same pages to it.
  TPrintOperation::Native& native = operation.NativeState();
  GtkPrintOperation* gtkOperation = native.Operation.get();
  GtkPrintSettings* settings = gtk_print_operation_get_print_settings(gtkOperation);
  const char* outputUri = settings ? gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI) : nullptr;
  if (outputUri) {
    GCharPtr outputFile(g_filename_from_uri(outputUri, nullptr, nullptr));
    if (!outputFile) throw Exception(std::string("Not a file URL: ") + outputUri);
    gtk_print_operation_set_export_filename(gtkOperation, outputFile.get());
    return native.Run(GTK_PRINT_OPERATION_ACTION_EXPORT, nullptr);
  }
  return native.Run(GTK_PRINT_OPERATION_ACTION_PRINT, nullptr);
}

}  // namespace testsupport
