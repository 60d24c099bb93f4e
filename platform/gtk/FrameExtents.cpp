#include "platform/gtk/FrameExtents.h"

#include "platform/gtk/GObjectPtr.h"

namespace {

GdkAtom FrameExtentsAtom() { return gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"); }

}  // namespace

FrameExtents ReadFrameExtents(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (!native) return {};
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* raw = nullptr;
  // Four 32-bit values; GDK counts the length asked for in bytes.
  if (!gdk_property_get(native, FrameExtentsAtom(), gdk_atom_intern_static_string("CARDINAL"), 0, 16, FALSE, &type,
                        &format, &length, &raw))
    return {};
  GCharPtr owned(reinterpret_cast<gchar*>(raw));
  // Format 32 comes as C longs (the X library's convention): left, right, top, bottom.
  if (format != 32 || length < static_cast<gint>(4 * sizeof(long))) return {};
  const auto* values = reinterpret_cast<const long*>(raw);
  const int scale = gdk_window_get_scale_factor(native);
  FrameExtents extents{static_cast<int>(values[0] / scale), static_cast<int>(values[1] / scale),
                       static_cast<int>(values[2] / scale), static_cast<int>(values[3] / scale)};
  if (extents.Left < 0 || extents.Right < 0 || extents.Top < 0 || extents.Bottom < 0) return {};
  return extents;
}

bool IsFrameExtentsChange(const GdkEventProperty& event) { return event.atom == FrameExtentsAtom(); }
