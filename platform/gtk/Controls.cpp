/*
 * Builds the GTK widgets behind controls: drawing areas that paint through a Paint callback
 * (rectangle, multi-resolution image) and a left-aligned label. Each factory returns a Native
 * holding the widget reference, its signal connections and, for drawing controls, Paint. The
 * TControl constructor takes that Native, names the widget and shows it. On each "draw" signal,
 * OnDraw hands Paint the widget's allocated size and scale factor inside a callback guard.
 * Visibility is read from and written to the widget directly, and SetEvent accepts no event.
 */
#include <cmath>

#include "platform/CallbackGuard.h"
#include "platform/Controls.h"
#include "platform/gtk/NativeTypes.h"

namespace {

// The colour is packed as ARGB with alpha in the top byte: 0x80FF0000 gives red 1.0, green and
// blue 0, alpha 128/255, about 0.5.
void SetSourceColor(cairo_t* cr, TAlphaColor color) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        ((color >> 24) & 0xFF) / 255.0);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* native = static_cast<TControl::Native*>(data);
  GuardCallback("drawing a control", [&] {
    if (native->Paint)
      native->Paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                    gtk_widget_get_scale_factor(widget));
  });
  return FALSE;
}

std::unique_ptr<TControl::Native> DrawingNative() {
  auto native = std::make_unique<TControl::Native>();
  native->Widget = AdoptRef(gtk_drawing_area_new());
  // The handler data is the Native itself; moving the unique_ptr out keeps its address, and the
  // connection lives in Native's Signals, so it goes with it.
  native->Signals.emplace_back(native->Widget.get(), "draw", OnDraw, native.get());
  return native;
}

// A rectangle filling its bounds, outlined by a 1-point stroke inside them, square corners.
std::unique_ptr<TControl::Native> RectangleNative(const TControlDecl& decl) {
  auto native = DrawingNative();
  native->Paint = [fill = decl.FillColor, stroke = decl.StrokeColor](cairo_t* cr, int w, int h, int) {
    SetSourceColor(cr, fill);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    SetSourceColor(cr, stroke);
    cairo_set_line_width(cr, 1.0);
    // The half-point inset centres the 1-wide line on the outermost pixel ring at scale 1, so the
    // stroke stays inside the bounds instead of half of it being clipped.
    cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
    cairo_stroke(cr);
  };
  return native;
}

// A multi-resolution image: the bitmap whose scale matches the display best is drawn fitted
// into the control's bounds, proportions kept, centred.
std::unique_ptr<TControl::Native> ImageNative(const TControlDecl& decl) {
  auto native = DrawingNative();
  struct Bitmap {
    double Scale;
    std::shared_ptr<GdkPixbuf> Pixbuf;
  };
  std::vector<Bitmap> bitmaps;
  for (const TBitmapItem& item : decl.MultiResBitmap) {
    GErrorHolder error;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(item.Resource.c_str(), error.Out());
    if (!pixbuf) {
      ReportError("loading image " + item.Resource, error.Message());
      // A failed bitmap is reported and skipped; if none loads, Paint finds no best bitmap and
      // draws nothing.
      continue;
    }
    bitmaps.push_back({item.Scale, std::shared_ptr<GdkPixbuf>(pixbuf, g_object_unref)});
  }
  native->Paint = [bitmaps](cairo_t* cr, int w, int h, int scale) {
    const Bitmap* best = nullptr;
    for (const Bitmap& b : bitmaps)
      if (!best || std::abs(b.Scale - scale) < std::abs(best->Scale - scale)) best = &b;
    if (!best) return;
    // Size in points: a 200x100-pixel bitmap at scale 2 is 100x50. In a 300x100 control, fit is
    // min(3, 2) = 2, so it is drawn 200x100, offset (50, 0), with a cairo scale of 2/2 = 1.
    const double pw = gdk_pixbuf_get_width(best->Pixbuf.get()) / best->Scale;
    const double ph = gdk_pixbuf_get_height(best->Pixbuf.get()) / best->Scale;
    const double fit = std::min(w / pw, h / ph);
    cairo_translate(cr, (w - pw * fit) / 2, (h - ph * fit) / 2);
    cairo_scale(cr, fit / best->Scale, fit / best->Scale);
    gdk_cairo_set_source_pixbuf(cr, best->Pixbuf.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  };
  return native;
}

std::unique_ptr<TControl::Native> LabelNative(const TControlDecl& decl) {
  auto native = std::make_unique<TControl::Native>();
  native->Widget = AdoptRef(gtk_label_new(decl.Text.c_str()));
  gtk_label_set_xalign(GTK_LABEL(native->Widget.get()), 0.0f);
  return native;
}

}  // namespace

TControl::TControl(TComponent* owner, const TControlDecl& decl, std::unique_ptr<Native> native)
    : TComponent(owner), FDecl(decl), FNative(std::move(native)) {
  Name = decl.Name;
  gtk_widget_set_name(FNative->Widget.get(), decl.Name.c_str());
  gtk_widget_show(FNative->Widget.get());
}

TControl::~TControl() = default;

bool TControl::Visible() const { return gtk_widget_get_visible(FNative->Widget.get()); }

void TControl::SetVisible(bool visible) { gtk_widget_set_visible(FNative->Widget.get(), visible); }

// Every event name is refused here, so a form declaring an event on one of these controls fails
// while loading.
bool TControl::SetEvent(const std::string&, TNotifyEvent) { return false; }

void* TControl::NativeWidget() const { return FNative->Widget.get(); }

TRectangle::TRectangle(TComponent* owner, const TControlDecl& decl) : TControl(owner, decl, RectangleNative(decl)) {}

TImage::TImage(TComponent* owner, const TControlDecl& decl) : TControl(owner, decl, ImageNative(decl)) {}

TLabel::TLabel(TComponent* owner, const TControlDecl& decl) : TControl(owner, decl, LabelNative(decl)) {}
