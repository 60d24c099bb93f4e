#pragma once
// The backend's state behind the platform classes' private implementations.
#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/gtk/FrameExtents.h"
#include "platform/gtk/GObjectPtr.h"

struct TControl::Native {
  GObjectPtr<GtkWidget> Widget;
  std::vector<SignalConnection> Signals;
  // Drawing controls paint through this (width and height in points).
  std::function<void(cairo_t*, int width, int height, int scale)> Paint;
};

struct TForm::Native {
  GObjectPtr<GtkWidget> Window;
  GtkWidget* Content = nullptr;  // vertical box: the menu bar (when any), then Layers
  GtkWidget* Layers = nullptr;   // overlay stacking the controls back to front
  bool HasBaseLayer = false;
  GObjectPtr<GtkAccelGroup> Accelerators;
  std::vector<SignalConnection> Signals;
  int Width = 0;  // outer size, frame included
  int Height = 0;
  bool OuterSizeGiven = false;    // else still the declaration's client size
  FrameExtents Frame;             // as the window manager announced it; none until then
  bool Framed = false;            // a window manager has announced a frame
  bool CentreWhenFramed = false;  // first shown centred, but not yet framed
};

// Every form that exists, oldest first.
const std::vector<TForm*>& AllForms();

// Moves a shown form into a child window of `parent`, centred over it. On Wayland that child is
// a sub-surface of the parent's surface: drawn above it, where the client puts it, on every
// compositor; a toplevel there is stacked and placed by the compositor alone.
void ShowAsChildOf(TForm& form, const TForm& parent);
