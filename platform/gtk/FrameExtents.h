#pragma once
// The frame a window manager draws around a toplevel window (title bar included), as it
// announces it in the window's _NET_FRAME_EXTENTS property once it has framed the window.
#include <gtk/gtk.h>

struct FrameExtents {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;

  int Width() const { return Left + Right; }
  int Height() const { return Top + Bottom; }
  bool operator==(const FrameExtents&) const = default;
};

// The window's frame as its window manager announced it; none (all zero) while the window is
// not realised, where no window manager runs, or where the windowing system has no such notion.
FrameExtents ReadFrameExtents(GtkWidget* window);

// Whether a property change on the window is the window manager announcing its frame.
bool IsFrameExtentsChange(const GdkEventProperty& event);
