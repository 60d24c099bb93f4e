// PDF printing on GTK: a poppler document drawn page by page into a GtkPrintOperation.
#include "platform/Printing.h"

#include <poppler.h>

#include <cmath>
#include <utility>

#include "platform/CallbackGuard.h"
#include "platform/Responder.h"
#include "platform/gtk/PrintingNative.h"

// --- TPrintInfo ---

std::string TPrintInfo::Native::SerializedSettings() const {
  g_autoptr(GKeyFile) file = g_key_file_new();
  gtk_print_settings_to_key_file(Settings.get(), file, nullptr);
  GCharPtr text(g_key_file_to_data(file, nullptr, nullptr));
  return text ? text.get() : "";
}

TPrintInfo::TPrintInfo() : FNative(std::make_unique<Native>()) {
  FNative->Settings.reset(gtk_print_settings_new());
  FNative->PageSetup.reset(gtk_page_setup_new());
}

TPrintInfo::~TPrintInfo() = default;

TPrintInfo& TPrintInfo::SharedPrintInfo() {
  static TPrintInfo shared;
  return shared;
}

// --- TPDFDocument ---

struct TPDFDocument::Native {
  GObjectPtr<PopplerDocument> Document;
};

TPDFDocument::TPDFDocument(std::shared_ptr<Native> native) : FNative(std::move(native)) {}

TPDFDocument::~TPDFDocument() = default;

std::unique_ptr<TPDFDocument> TPDFDocument::InitWithURL(const TFileURL& url) {
  // No file name holds a NUL; cut short at it, the path would name another file.
  if (url.Path().empty() || url.Path().find('\0') != std::string::npos) return nullptr;
  const std::string uri = url.AbsoluteString();
  GErrorHolder error;  // missing, unreadable, not a PDF, or locked: all mean "no document"
  GObjectPtr<PopplerDocument> document(poppler_document_new_from_file(uri.c_str(), nullptr, error.Out()));
  if (!document) return nullptr;
  auto native = std::make_shared<Native>();
  native->Document = std::move(document);
  return std::unique_ptr<TPDFDocument>(new TPDFDocument(std::move(native)));
}

int TPDFDocument::PageCount() const { return poppler_document_get_n_pages(FNative->Document.get()); }

// --- TPrintOperation ---

void TPrintOperation::Native::DrawPage(GtkPrintContext* context, int pageIndex) const {
  GObjectPtr<PopplerPage> page(poppler_document_get_page(Document->Document.get(), pageIndex));
  if (!page) return;
  double pageWidth = 0;
  double pageHeight = 0;
  poppler_page_get_size(page.get(), &pageWidth, &pageHeight);
  // With the unit in points and the full page off, the context is the paper's printable area.
  const TPagePlacement placement =
      PlacePageOnPaper(pageWidth, pageHeight, gtk_print_context_get_width(context),
                       gtk_print_context_get_height(context), ScalingMode, AutoRotate);

  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  cairo_save(cr);
  cairo_translate(cr, placement.OffsetX, placement.OffsetY);
  if (placement.Rotate) {
    // A quarter turn clockwise: the page's top edge ends up along the area's right side.
    cairo_translate(cr, pageHeight * placement.Scale, 0);
    cairo_rotate(cr, M_PI / 2);
  }
  cairo_scale(cr, placement.Scale, placement.Scale);
  cairo_rectangle(cr, 0, 0, pageWidth, pageHeight);
  cairo_clip(cr);
  poppler_page_render_for_printing(page.get(), cr);
  cairo_restore(cr);
}

bool TPrintOperation::Native::Run(GtkPrintOperationAction action, GtkWindow* parent) {
  if (PageCount <= 0) return false;  // GTK cannot run an operation of no pages
  GErrorHolder error;
  const GtkPrintOperationResult result = gtk_print_operation_run(Operation.get(), action, parent, error.Out());
  // The caller looks at no result and shows no message, so a failed job is only logged.
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) ReportError("print", error.Message());
  return result == GTK_PRINT_OPERATION_RESULT_APPLY;
}

namespace {

void OnDrawPage(GtkPrintOperation*, GtkPrintContext* context, gint pageIndex, gpointer data) {
  GuardCallback("print: draw page", [&] {
    static_cast<const TPrintOperation::Native*>(data)->DrawPage(context, pageIndex);
  });
}

}  // namespace

std::unique_ptr<TPrintOperation> TPDFDocument::PrintOperationForPrintInfo(TPrintInfo& printInfo,
                                                                          TPDFPrintScalingMode scalingMode,
                                                                          bool autoRotate) {
  auto native = std::make_unique<TPrintOperation::Native>();
  native->Document = FNative;
  native->ScalingMode = scalingMode;
  native->AutoRotate = autoRotate;
  native->PageCount = PageCount();
  native->Operation.reset(gtk_print_operation_new());
  GtkPrintOperation* operation = native->Operation.get();

  // The operation works on copies: what the dialog or the job writes into its settings and page
  // setup must never reach the application's print information.
  const TPrintInfo::Native& info = printInfo.NativeState();
  GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_copy(info.Settings.get()));
  GObjectPtr<GtkPageSetup> pageSetup(gtk_page_setup_copy(info.PageSetup.get()));
  gtk_print_operation_set_print_settings(operation, settings.get());
  gtk_print_operation_set_default_page_setup(operation, pageSetup.get());

  gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
  if (native->PageCount > 0) gtk_print_operation_set_n_pages(operation, native->PageCount);
  native->DrawPageHandler = SignalConnection(operation, "draw-page", OnDrawPage, native.get());
  return std::unique_ptr<TPrintOperation>(new TPrintOperation(std::move(native)));
}

TPrintOperation::TPrintOperation(std::unique_ptr<Native> native) : FNative(std::move(native)) {}

TPrintOperation::~TPrintOperation() = default;

void TPrintOperation::SetJobTitle(const std::string& title) {
  FJobTitle = title;
  gtk_print_operation_set_job_name(FNative->Operation.get(), title.c_str());
}

bool TPrintOperation::RunOperation() {
  // The dialog sits on the window that has the focus (the key window), or on none.
  return FNative->Run(GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, reinterpret_cast<GtkWindow*>(KeyWindow()));
}
