#include <algorithm>

#include "platform/CallbackGuard.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/WebBrowser.h"
#include "platform/gtk/FrameExtents.h"
#include "platform/gtk/NativeTypes.h"

namespace {

std::vector<TForm*>& FormRegistry() {
  static std::vector<TForm*> forms;
  return forms;
}

TControl* CreateControl(TForm* form, const TControlDecl& decl) {
  if (decl.ClassName == "TWebBrowser") return new TWebBrowser(form, decl);
  if (decl.ClassName == "TRectangle") return new TRectangle(form, decl);
  if (decl.ClassName == "TImage") return new TImage(form, decl);
  if (decl.ClassName == "TLabel") return new TLabel(form, decl);
  throw EGUIError("unknown control class \"" + decl.ClassName + "\" in form declaration");
}

// Puts a control's widget on the form's layers according to its alignment.
void PlaceControl(TForm::Native& form, GtkWidget* widget, const TControlDecl& decl) {
  switch (decl.Align) {
    case TAlignLayout::Client:
      gtk_widget_set_hexpand(widget, TRUE);
      gtk_widget_set_vexpand(widget, TRUE);
      gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
      gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
      break;
    case TAlignLayout::Center:
      gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
      gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
      break;
    case TAlignLayout::None:
      gtk_widget_set_halign(widget, GTK_ALIGN_START);
      gtk_widget_set_valign(widget, GTK_ALIGN_START);
      gtk_widget_set_margin_start(widget, static_cast<gint>(decl.X));
      gtk_widget_set_margin_top(widget, static_cast<gint>(decl.Y));
      break;
  }
  if (decl.Align != TAlignLayout::Client && decl.Width > 0 && decl.Height > 0)
    gtk_widget_set_size_request(widget, static_cast<gint>(decl.Width), static_cast<gint>(decl.Height));
  // The first client-aligned control is the base layer that sizes the others.
  if (!form.HasBaseLayer && decl.Align == TAlignLayout::Client) {
    gtk_container_add(GTK_CONTAINER(form.Layers), widget);
    form.HasBaseLayer = true;
  } else {
    gtk_overlay_add_overlay(GTK_OVERLAY(form.Layers), widget);
  }
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* form = static_cast<TForm*>(data);
  GuardCallback("closing a window", [form] {
    if (form->OnClose)
      form->OnClose();
    else
      gtk_widget_hide(GTK_WIDGET(form->NativeWindow()));
  });
  return TRUE;  // the form, not the toolkit, decides when its window goes
}

gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer) {
  GuardCallback("showing a window", [] { Application().KeepStayOnTopFormsAbove(); });
  return FALSE;
}

// Width and Height are the window's outer size. GTK sizes the content, so the content gets the
// outer size less the frame; the frame is known only once a window manager has framed the
// window, and where none runs there is no frame and the content has the whole size.
void ApplyOuterSize(TForm::Native& n) {
  GtkWindow* window = GTK_WINDOW(n.Window.get());
  const int width = std::max(1, n.Width - n.Frame.Width());
  const int height = std::max(1, n.Height - n.Frame.Height());
  gtk_window_set_default_size(window, width, height);
  gtk_window_resize(window, width, height);
}

// Places the window, frame included, in the middle of the area GTK_WIN_POS_CENTER uses (the
// primary monitor's work area); GTK itself centres the content only.
void CentreOuterWindow(TForm::Native& n) {
  GdkDisplay* display = gtk_widget_get_display(n.Window.get());
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // With the default north-west gravity the window manager puts the frame's corner here.
  gtk_window_move(GTK_WINDOW(n.Window.get()), area.x + (area.width - n.Width) / 2,
                  area.y + (area.height - n.Height) / 2);
}

gboolean OnPropertyNotifyEvent(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  if (!IsFrameExtentsChange(*event)) return FALSE;
  auto* form = static_cast<TForm*>(data);
  GuardCallback("fitting a window into its frame", [widget, form] {
    TForm::Native& n = form->NativeState();
    const FrameExtents frame = ReadFrameExtents(widget);
    if (frame == n.Frame) return;
    const bool firstFrame = !n.Framed;
    const FrameExtents before = n.Frame;
    n.Frame = frame;
    n.Framed = true;
    if (!n.OuterSizeGiven) {  // still the declaration's client size, which stays: the outer size grows around it
      n.Width += frame.Width() - before.Width();
      n.Height += frame.Height() - before.Height();
    } else if (firstFrame) {
      // Only the first frame refits: later changes (maximised, another theme) are the window
      // manager's and the user's business, and a later SetWidth/SetHeight uses the frame then.
      ApplyOuterSize(n);
    }
    // The first showing's placement, redone now that the whole window's size is known.
    if (n.CentreWhenFramed) CentreOuterWindow(n);
    n.CentreWhenFramed = false;
  });
  return FALSE;
}

// Keeps a child window centred over its parent (its position is in the parent's coordinates):
// the parent may be resized by the compositor or the user while the child is shown.
void CentreOverParent(GtkWidget*, GdkRectangle* parent, gpointer data) {
  GuardCallback("placing a window", [&] {
    TForm::Native& n = static_cast<TForm*>(data)->NativeState();
    gtk_window_move(GTK_WINDOW(n.Window.get()), (parent->width - n.Width) / 2, (parent->height - n.Height) / 2);
  });
}

void ConnectWindowSignals(TForm& form) {
  TForm::Native& n = form.NativeState();
  n.Signals.emplace_back(n.Window.get(), "delete-event", OnDeleteEvent, &form);
  n.Signals.emplace_back(n.Window.get(), "map-event", OnMapEvent, &form);
  gtk_widget_add_events(n.Window.get(), GDK_PROPERTY_CHANGE_MASK);
  n.Signals.emplace_back(n.Window.get(), "property-notify-event", OnPropertyNotifyEvent, &form);
}

}  // namespace

const std::vector<TForm*>& AllForms() { return FormRegistry(); }

void ShowAsChildOf(TForm& form, const TForm& parent) {
  TForm::Native& n = form.NativeState();
  auto* parentWindow = GTK_WINDOW(parent.NativeWindow());
  if (gtk_window_get_transient_for(GTK_WINDOW(n.Window.get())) == parentWindow) return;  // already there

  // A toplevel cannot become a child: the form's content moves into a new window of the kind
  // that can, and the old window goes.
  GObjectPtr<GtkWidget> old = std::move(n.Window);
  n.Signals.clear();  // the old window's
  n.Window = RetainRef(gtk_window_new(GTK_WINDOW_POPUP));
  GtkWindow* window = GTK_WINDOW(n.Window.get());
  gtk_window_set_title(window, gtk_window_get_title(GTK_WINDOW(old.get())));
  gtk_window_set_decorated(window, gtk_window_get_decorated(GTK_WINDOW(old.get())));
  gtk_window_set_default_size(window, n.Width, n.Height);
  gtk_window_set_transient_for(window, parentWindow);
  gtk_window_add_accel_group(window, n.Accelerators.get());
  GObjectPtr<GtkWidget> content = RetainRef(n.Content);
  gtk_container_remove(GTK_CONTAINER(old.get()), n.Content);
  gtk_container_add(GTK_CONTAINER(window), n.Content);
  ConnectWindowSignals(form);
  GtkAllocation size;
  gtk_widget_get_allocation(GTK_WIDGET(parentWindow), &size);
  CentreOverParent(nullptr, &size, &form);
  n.Signals.emplace_back(parentWindow, "size-allocate", CentreOverParent, &form);
  gtk_widget_show(n.Window.get());
  gtk_widget_destroy(old.get());
}

TForm::TForm(TComponent* owner, const TFormDecl& decl)
    : TComponent(owner), FDecl(decl), FNative(std::make_unique<Native>()) {
  Name = decl.Name;
  Native& n = *FNative;
  // GTK keeps toplevel windows itself until they are destroyed; this reference is ours.
  n.Window = RetainRef(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(n.Window.get());
  gtk_window_set_title(window, decl.Caption.c_str());
  if (decl.BorderStyle == TFormBorderStyle::None) gtk_window_set_decorated(window, FALSE);
  if (!decl.BorderIcons) gtk_window_set_deletable(window, FALSE);
  if (decl.Position == TFormPosition::ScreenCenter) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  n.Width = decl.ClientWidth;
  n.Height = decl.ClientHeight;
  gtk_window_set_default_size(window, n.Width, n.Height);

  n.Content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  n.Layers = gtk_overlay_new();
  gtk_box_pack_end(GTK_BOX(n.Content), n.Layers, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), n.Content);
  gtk_widget_show(n.Layers);
  gtk_widget_show(n.Content);
  n.Accelerators = AdoptRef(gtk_accel_group_new());
  gtk_window_add_accel_group(window, n.Accelerators.get());

  ConnectWindowSignals(*this);
  FormRegistry().push_back(this);
}

TForm::~TForm() {
  auto& forms = FormRegistry();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  FNative->Signals.clear();
  // Owned components (controls, menus) go before the window they live in.
  while (!Components().empty()) delete Components().back();
  gtk_widget_destroy(FNative->Window.get());
}

void TForm::Loaded() {
  for (const TControlDecl& child : FDecl.Children) {
    TControl* control = CreateControl(this, child);
    control->Name = child.Name;
    PlaceControl(*FNative, GTK_WIDGET(control->NativeWidget()), child);
    SetPublishedField(child.Name, control);
    for (const auto& [event, method] : child.Events) {
      TNotifyEvent handler = MethodAddress(method);
      if (!handler) throw EGUIError("form " + FDecl.Name + " has no method \"" + method + "\"");
      if (!control->SetEvent(event, handler))
        throw EGUIError("control " + child.Name + " has no event \"" + event + "\"");
    }
  }
  for (const auto& [event, method] : FDecl.Events) {
    if (event != "OnCreate") throw EGUIError("form " + FDecl.Name + " has no event \"" + event + "\"");
  }
  for (const auto& [event, method] : FDecl.Events) {
    TNotifyEvent onCreate = MethodAddress(method);
    if (!onCreate) throw EGUIError("form " + FDecl.Name + " has no method \"" + method + "\"");
    onCreate(this);
  }
}

void TForm::SetPublishedField(const std::string&, TComponent*) {}

std::string TForm::Caption() const { return gtk_window_get_title(GTK_WINDOW(FNative->Window.get())); }

int TForm::Width() const { return FNative->Width; }
int TForm::Height() const { return FNative->Height; }

void TForm::SetWidth(int width) {
  FNative->Width = width;
  FNative->OuterSizeGiven = true;
  ApplyOuterSize(*FNative);
}

void TForm::SetHeight(int height) {
  FNative->Height = height;
  FNative->OuterSizeGiven = true;
  ApplyOuterSize(*FNative);
}

void TForm::SetFormStyle(TFormStyle style) {
  FFormStyle = style;
  gtk_window_set_keep_above(GTK_WINDOW(FNative->Window.get()), style == TFormStyle::StayOnTop);
}

void TForm::Show() {
  if (!gtk_widget_get_realized(FNative->Window.get()) && FDecl.Position == TFormPosition::ScreenCenter)
    FNative->CentreWhenFramed = true;
  gtk_widget_show(FNative->Window.get());
  Application().KeepStayOnTopFormsAbove();
}

bool TForm::Visible() const { return gtk_widget_get_visible(FNative->Window.get()); }

void* TForm::NativeWindow() const { return FNative->Window.get(); }
