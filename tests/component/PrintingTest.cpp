// PDF printing through GTK: documents made here with cairo are printed to PDF files (GTK's
// "Print to File" printer, or without a dialog by export), and the printed pages are measured.
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Printing.h"
#include "platform/gtk/PrintingNative.h"
#include "tests/support/PrintWithoutDialog.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

struct TSize {
  double Width;
  double Height;
};

// Writes a PDF with one page per size, each filled edge to edge with blue and carrying a red
// square in its top-left corner, so the printed page shows where the page's corner went.
void WriteFixturePdf(const std::string& path, const std::vector<TSize>& pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages.front().Width, pages.front().Height);
  cairo_t* cr = cairo_create(surface);
  for (const TSize& page : pages) {
    cairo_pdf_surface_set_size(surface, page.Width, page.Height);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    const double marker = std::min(page.Width, page.Height) / 5;
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, marker, marker);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  ASSERT_EQ(status, CAIRO_STATUS_SUCCESS) << path;
}

struct TBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
  double CentreX() const { return (Left + Right) / 2; }
  double CentreY() const { return (Top + Bottom) / 2; }
};

// One page of a printed PDF: its paper size and, in points, where the fixture's ink landed.
struct TPrintedPage {
  TSize Paper;
  bool HasInk = false;
  TBox Ink;     // blue and red together: the placed page
  TBox Marker;  // red only: the page's top-left corner
};

constexpr double kPixelsPerPoint = 2;

std::vector<TPrintedPage> ReadPrintedPdf(const std::string& path) {
  std::vector<TPrintedPage> result;
  GErrorHolder error;
  const std::string uri = TFileURL::FileURLWithPath(path).AbsoluteString();
  GObjectPtr<PopplerDocument> document(poppler_document_new_from_file(uri.c_str(), nullptr, error.Out()));
  if (!document) {
    ADD_FAILURE() << "printed output " << path << " is not a PDF: " << error.Message();
    return result;
  }
  for (int index = 0; index < poppler_document_get_n_pages(document.get()); ++index) {
    GObjectPtr<PopplerPage> page(poppler_document_get_page(document.get(), index));
    TPrintedPage printed;
    poppler_page_get_size(page.get(), &printed.Paper.Width, &printed.Paper.Height);

    const int width = static_cast<int>(printed.Paper.Width * kPixelsPerPoint + 0.5);
    const int height = static_cast<int>(printed.Paper.Height * kPixelsPerPoint + 0.5);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, kPixelsPerPoint, kPixelsPerPoint);
    poppler_page_render(page.get(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);

    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int inkLeft = width, inkTop = height, inkRight = -1, inkBottom = -1;
    int redLeft = width, redTop = height, redRight = -1, redBottom = -1;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        const int r = (row[x] >> 16) & 0xff, g = (row[x] >> 8) & 0xff, b = row[x] & 0xff;
        if (r > 160 && g > 160 && b > 160) continue;  // paper (anti-aliased edges count from half-way)
        inkLeft = std::min(inkLeft, x), inkTop = std::min(inkTop, y);
        inkRight = std::max(inkRight, x), inkBottom = std::max(inkBottom, y);
        if (r > 160 && b < 96) {
          redLeft = std::min(redLeft, x), redTop = std::min(redTop, y);
          redRight = std::max(redRight, x), redBottom = std::max(redBottom, y);
        }
      }
    }
    cairo_surface_destroy(image);
    auto toPoints = [](int left, int top, int right, int bottom) {
      return TBox{left / kPixelsPerPoint, top / kPixelsPerPoint, (right + 1) / kPixelsPerPoint,
                  (bottom + 1) / kPixelsPerPoint};
    };
    printed.HasInk = inkRight >= 0;
    if (printed.HasInk) printed.Ink = toPoints(inkLeft, inkTop, inkRight, inkBottom);
    if (redRight >= 0) printed.Marker = toPoints(redLeft, redTop, redRight, redBottom);
    result.push_back(printed);
  }
  return result;
}

// The printable area of the paper, in points, as the print information's page setup gives it.
TBox PrintableArea(TPrintInfo& info) {
  GtkPageSetup* setup = info.NativeState().PageSetup.get();
  const double left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
  const double top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
  return TBox{left, top, left + gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS),
              top + gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS)};
}

TSize Paper(TPrintInfo& info) {
  GtkPageSetup* setup = info.NativeState().PageSetup.get();
  return TSize{gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS),
               gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS)};
}

// The name GTK's file backend gives its printer: the same message catalogue lookup it makes.
std::string FilePrinterName() { return g_dgettext("gtk30", "Print to File"); }

// What the client does for a print: document, print operation with scale-down-to-fit and
// auto-rotation, the URL's last path component as job title, then run. True when the job was sent.
enum class TRun { WithoutDialog, WithDialog };
bool PrintFile(const std::string& path, TPrintInfo& info, TRun run) {
  const TFileURL url = TFileURL::FileURLWithPath(path);
  std::unique_ptr<TPDFDocument> document = TPDFDocument::InitWithURL(url);
  if (!document) {
    ADD_FAILURE() << "no document for " << path;
    return false;
  }
  std::unique_ptr<TPrintOperation> operation =
      document->PrintOperationForPrintInfo(info, TPDFPrintScalingMode::PageScaleDownToFit, true);
  operation->SetJobTitle(url.LastPathComponent());
  EXPECT_EQ(operation->JobTitle(), url.LastPathComponent());
  return run == TRun::WithDialog ? operation->RunOperation() : testsupport::RunOperationWithoutDialog(*operation);
}

std::string StringProperty(gpointer object, const char* name) {
  gchar* raw = nullptr;
  g_object_get(object, name, &raw, nullptr);
  const GCharPtr value(raw);
  return value ? value.get() : "";
}

void SpinMainLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  const gint64 deadline = g_get_monotonic_time() + timeoutMs * G_GINT64_CONSTANT(1000);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// Records the job name of every print operation that starts printing, by watching the
// operation's "begin-print" signal on the whole class: the test sees what GTK was given.
class TJobNameSpy {
 public:
  TJobNameSpy() {
    g_type_class_ref(GTK_TYPE_PRINT_OPERATION);
    FSignal = g_signal_lookup("begin-print", GTK_TYPE_PRINT_OPERATION);
    FHook = g_signal_add_emission_hook(FSignal, 0, &TJobNameSpy::OnBeginPrint, this, nullptr);
  }
  ~TJobNameSpy() { g_signal_remove_emission_hook(FSignal, FHook); }
  TJobNameSpy(const TJobNameSpy&) = delete;
  TJobNameSpy& operator=(const TJobNameSpy&) = delete;
  std::vector<std::string> JobNames;

 private:
  static gboolean OnBeginPrint(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    static_cast<TJobNameSpy*>(data)->JobNames.push_back(StringProperty(g_value_get_object(&params[0]), "job-name"));
    return TRUE;  // stay connected
  }
  guint FSignal = 0;
  gulong FHook = 0;
};

// Stands in for the person at the print dialog: once the dialog shows the printer named in the
// settings as selected, it presses Print (or Cancel); after `timeoutMs` without that it cancels.
class TPrintDialogConfirmer {
 public:
  TPrintDialogConfirmer(std::string printerName, int timeoutMs, GtkResponseType response = GTK_RESPONSE_OK)
      : FPrinterName(std::move(printerName)),
        FDeadline(g_get_monotonic_time() + timeoutMs * G_GINT64_CONSTANT(1000)),
        FResponse(response) {
    FSource = g_timeout_add(20, &TPrintDialogConfirmer::Tick, this);
  }
  ~TPrintDialogConfirmer() {
    if (FSource) g_source_remove(FSource);
  }
  TPrintDialogConfirmer(const TPrintDialogConfirmer&) = delete;
  TPrintDialogConfirmer& operator=(const TPrintDialogConfirmer&) = delete;

  bool Confirmed = false;  // the dialog showed the printer and got the response
  bool Modal = false;
  GtkWindow* TransientFor = nullptr;

 private:
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<TPrintDialogConfirmer*>(data);
    GtkWidget* dialog = FindPrintDialog();
    if (!dialog) return G_SOURCE_CONTINUE;
    if (g_get_monotonic_time() > self->FDeadline) {
      self->FSource = 0;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return G_SOURCE_REMOVE;
    }
    GObject* selected = nullptr;
    g_object_get(dialog, "selected-printer", &selected, nullptr);
    const GObjectPtr<GObject> printer(selected);
    if (!printer || StringProperty(printer.get(), "name") != self->FPrinterName) return G_SOURCE_CONTINUE;
    GtkWidget* printButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    if (!printButton || !gtk_widget_is_sensitive(printButton)) return G_SOURCE_CONTINUE;

    self->Confirmed = true;
    self->Modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    self->TransientFor = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    self->FSource = 0;
    gtk_dialog_response(GTK_DIALOG(dialog), self->FResponse);
    return G_SOURCE_REMOVE;
  }

  static GtkWidget* FindPrintDialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item && !found; item = item->next) {
      if (g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GtkPrintUnixDialog") &&
          gtk_widget_get_visible(GTK_WIDGET(item->data)))
        found = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    return found;
  }

  std::string FPrinterName;
  gint64 FDeadline;
  GtkResponseType FResponse;
  guint FSource = 0;
};

constexpr double kTolerance = 1.0;  // points: rendering at 2 px/pt, anti-aliased edges

// --- File URLs ---

TEST(PrintingFileURL, LastPathComponentIsTheTextAfterTheLastSlash) {
  const struct {
    const char* Path;
    const char* Last;
  } cases[] = {
      {"/home/ana/.pellory/StartUp/invoice-print.pdf", "invoice-print.pdf"},
      {"invoice-print.pdf", "invoice-print.pdf"},
      {"/folder.with.dots/file", "file"},
      {"/trailing/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TFileURL::FileURLWithPath(c.Path).LastPathComponent(), c.Last) << c.Path;
}

TEST(PrintingFileURL, AbsoluteStringIsAFileUriOfThePathMadeAbsolute) {
  EXPECT_EQ(TFileURL::FileURLWithPath("/tmp/a b/f\xC3\xB1#1%.pdf").AbsoluteString(),
            "file:///tmp/a%20b/f%C3%B1%231%25.pdf");
  EXPECT_EQ(TFileURL::FileURLWithPath("/tmp/x.pdf").Path(), "/tmp/x.pdf");

  GCharPtr current(g_get_current_dir());
  GCharPtr expected(g_filename_to_uri((std::string(current.get()) + "/sub/r-print.pdf").c_str(), nullptr, nullptr));
  EXPECT_EQ(TFileURL::FileURLWithPath("sub/r-print.pdf").AbsoluteString(), expected.get());
}

// --- Documents ---

TEST(PrintingPDFDocument, OpensAPdfAndCountsItsPages) {
  TempDir dir;
  const std::string path = dir.Str() + "/two-print.pdf";
  WriteFixturePdf(path, {{300, 400}, {400, 300}});
  std::unique_ptr<TPDFDocument> document = TPDFDocument::InitWithURL(TFileURL::FileURLWithPath(path));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->PageCount(), 2);
}

TEST(PrintingPDFDocument, AFileThatIsNotAPdfGivesNoDocument) {
  TempDir dir;
  testsupport::WriteFile(dir.Path() / "text-print.pdf", "This is a text file, not a PDF.\n");
  testsupport::WriteFile(dir.Path() / "empty-print.pdf", "");
  testsupport::WriteFile(dir.Path() / "header-only-print.pdf", "%PDF-1.4\n");
  std::filesystem::create_directory(dir.Path() / "folder-print.pdf");
  for (const char* name :
       {"text-print.pdf", "empty-print.pdf", "header-only-print.pdf", "folder-print.pdf", "missing-print.pdf"}) {
    EXPECT_EQ(TPDFDocument::InitWithURL(TFileURL::FileURLWithPath(dir.Str() + "/" + name)), nullptr) << name;
  }
  EXPECT_EQ(TPDFDocument::InitWithURL(TFileURL::FileURLWithPath("")), nullptr);  // names no file
  // A NUL would cut the path short at a file that may well exist.
  WriteFixturePdf(dir.Str() + "/a", {{300, 400}});
  EXPECT_EQ(TPDFDocument::InitWithURL(TFileURL::FileURLWithPath(dir.Str() + std::string("/a\0b", 4))), nullptr);
}

// --- Placement on the paper ---

// Each page of one document is placed on its own: turned when its orientation differs from the
// paper's, shrunk when it does not fit the printable area, never enlarged, and centred.
TEST(PrintOperation, PagesAreRotatedToThePaperScaledDownToFitAndCentred) {
  const struct {
    const char* Name;
    TSize Page;
    bool Rotated;
    bool ScaledDown;
  } cases[] = {
      {"portrait that fits", {300, 400}, false, false},
      {"landscape that fits", {400, 300}, true, false},
      {"small portrait", {100, 200}, false, false},
      {"small landscape", {200, 100}, true, false},
      {"oversized portrait", {2000, 3000}, false, true},
      {"oversized landscape", {3000, 2000}, true, true},
  };
  TempDir dir;
  std::vector<TSize> pages;
  for (const auto& c : cases) pages.push_back(c.Page);
  const std::string source = dir.Str() + "/pages-print.pdf";
  WriteFixturePdf(source, pages);

  TPrintInfo info;
  testsupport::SetPrinterName(info, FilePrinterName());
  testsupport::SetOutputFile(info, dir.Str() + "/out.pdf");
  EXPECT_TRUE(PrintFile(source, info, TRun::WithoutDialog));

  const std::vector<TPrintedPage> printed = ReadPrintedPdf(dir.Str() + "/out.pdf");
  ASSERT_EQ(printed.size(), std::size(cases));
  const TSize paper = Paper(info);
  const TBox area = PrintableArea(info);
  ASSERT_LT(paper.Width, paper.Height) << "the default paper is portrait";
  for (size_t i = 0; i < printed.size(); ++i) {
    const auto& c = cases[i];
    const TPrintedPage& page = printed[i];
    SCOPED_TRACE(c.Name);
    EXPECT_NEAR(page.Paper.Width, paper.Width, 0.01);
    EXPECT_NEAR(page.Paper.Height, paper.Height, 0.01);
    ASSERT_TRUE(page.HasInk);

    // The page's own width lies across the paper unless the page was turned.
    const double across = c.Rotated ? c.Page.Height : c.Page.Width;
    const double along = c.Rotated ? c.Page.Width : c.Page.Height;
    if (c.ScaledDown) {
      EXPECT_LE(page.Ink.Width(), area.Width() + kTolerance);
      EXPECT_LE(page.Ink.Height(), area.Height() + kTolerance);
      EXPECT_TRUE(std::abs(page.Ink.Width() - area.Width()) <= kTolerance ||
                  std::abs(page.Ink.Height() - area.Height()) <= kTolerance)
          << "a shrunk page fills the printable area in one direction";
      EXPECT_NEAR(page.Ink.Width() / page.Ink.Height(), across / along, 0.01) << "shape kept";
    } else {
      EXPECT_NEAR(page.Ink.Width(), across, kTolerance);
      EXPECT_NEAR(page.Ink.Height(), along, kTolerance);
    }
    EXPECT_NEAR(page.Ink.CentreX(), area.CentreX(), kTolerance);
    EXPECT_NEAR(page.Ink.CentreY(), area.CentreY(), kTolerance);

    // Unturned, the page's top-left corner stays top-left; turned, it moves to another corner.
    const bool markerLeft = std::abs(page.Marker.Left - page.Ink.Left) <= kTolerance;
    const bool markerTop = std::abs(page.Marker.Top - page.Ink.Top) <= kTolerance;
    const bool markerRight = std::abs(page.Marker.Right - page.Ink.Right) <= kTolerance;
    const bool markerBottom = std::abs(page.Marker.Bottom - page.Ink.Bottom) <= kTolerance;
    if (c.Rotated)
      EXPECT_TRUE((markerTop && markerRight) || (markerBottom && markerLeft));
    else
      EXPECT_TRUE(markerTop && markerLeft);
  }
}

// --- Job title, repeated prints ---

TEST(PrintOperation, TheJobIsNamedAfterTheFileAndEveryCallPrintsAgain) {
  TempDir dir;
  const std::string source = dir.Str() + "/invoice-print.pdf";
  WriteFixturePdf(source, {{300, 400}});
  TJobNameSpy spy;
  for (const char* output : {"/first.pdf", "/second.pdf"}) {
    TPrintInfo info;
    testsupport::SetPrinterName(info, FilePrinterName());
    testsupport::SetOutputFile(info, dir.Str() + output);
    EXPECT_TRUE(PrintFile(source, info, TRun::WithoutDialog));
    EXPECT_EQ(ReadPrintedPdf(dir.Str() + output).size(), 1u) << output;
  }
  EXPECT_EQ(spy.JobNames, (std::vector<std::string>{"invoice-print.pdf", "invoice-print.pdf"}));
}

// --- Through the print dialog, as the client prints ---

// The dialog opens on the shared print information (printer and output file chosen here as a
// person would have before); choosing Print writes the document through GTK's file printer.
TEST(PrintDialog, PrintToFileWritesThePagesAndLeavesTheSharedSettingsAsTheyWere) {
  TempDir dir;
  const std::string source = dir.Str() + "/report-print.pdf";
  WriteFixturePdf(source, {{400, 300}});
  TPrintInfo& shared = TPrintInfo::SharedPrintInfo();
  testsupport::SetPrinterName(shared, FilePrinterName());
  testsupport::SetOutputFile(shared, dir.Str() + "/printed.pdf");
  const std::string settingsBefore = shared.NativeState().SerializedSettings();

  TJobNameSpy spy;
  TPrintDialogConfirmer confirmer(FilePrinterName(), 20000);
  EXPECT_TRUE(PrintFile(source, shared, TRun::WithDialog));
  ASSERT_TRUE(confirmer.Confirmed) << "the dialog never offered the file printer";
  EXPECT_TRUE(confirmer.Modal);

  const std::vector<TPrintedPage> printed = ReadPrintedPdf(dir.Str() + "/printed.pdf");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NEAR(printed[0].Paper.Width, Paper(shared).Width, 0.01);
  EXPECT_NEAR(printed[0].Paper.Height, Paper(shared).Height, 0.01);
  EXPECT_NEAR(printed[0].Ink.Width(), 300, kTolerance) << "the landscape page is turned onto portrait paper";
  EXPECT_NEAR(printed[0].Ink.Height(), 400, kTolerance);
  EXPECT_EQ(spy.JobNames, std::vector<std::string>{"report-print.pdf"});

  EXPECT_EQ(shared.NativeState().SerializedSettings(), settingsBefore);
}

// A print the person cancels writes nothing and leaves everything as it was for the next one.
TEST(PrintDialog, ACancelledPrintWritesNothing) {
  TempDir dir;
  const std::string source = dir.Str() + "/page-print.pdf";
  WriteFixturePdf(source, {{300, 400}});
  TPrintInfo info;
  testsupport::SetPrinterName(info, FilePrinterName());
  testsupport::SetOutputFile(info, dir.Str() + "/printed.pdf");
  const std::string settingsBefore = info.NativeState().SerializedSettings();
  {
    TPrintDialogConfirmer canceller(FilePrinterName(), 20000, GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(PrintFile(source, info, TRun::WithDialog));
    ASSERT_TRUE(canceller.Confirmed);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "printed.pdf"));
  EXPECT_EQ(info.NativeState().SerializedSettings(), settingsBefore);

  TPrintDialogConfirmer confirmer(FilePrinterName(), 20000);
  EXPECT_TRUE(PrintFile(source, info, TRun::WithDialog));
  EXPECT_EQ(ReadPrintedPdf(dir.Str() + "/printed.pdf").size(), 1u);
}

TEST(PrintDialog, SitsOnTheActiveWindow) {
  TempDir dir;
  const std::string source = dir.Str() + "/page-print.pdf";
  WriteFixturePdf(source, {{300, 400}});
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  SpinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000);
  ASSERT_TRUE(gtk_window_is_active(GTK_WINDOW(window))) << "the display gave the window no focus";

  TPrintInfo info;
  testsupport::SetPrinterName(info, FilePrinterName());
  testsupport::SetOutputFile(info, dir.Str() + "/printed.pdf");
  TPrintDialogConfirmer confirmer(FilePrinterName(), 20000);
  EXPECT_TRUE(PrintFile(source, info, TRun::WithDialog));
  ASSERT_TRUE(confirmer.Confirmed);
  EXPECT_EQ(confirmer.TransientFor, GTK_WINDOW(window));
  gtk_widget_destroy(window);
}

}  // namespace
