/*
 * Builds a GTK menu bar for a main menu and rebuilds it from the item tree whenever the tree or
 * the parent form changes. SetParent moves the bar into the parent form's content box ahead of the
 * control layers and borrows that form's accelerator group; Changed then destroys every item
 * widget and re-creates one per visible item, recursively. Each item widget forwards "activate" to
 * the item's Click and registers its shortcut on the borrowed group. The bar is held by a
 * reference of its own, so it survives being taken out of one form and put into another.
 */
#include "platform/CallbackGuard.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/gtk/NativeTypes.h"

struct TMainMenu::Native {
  GObjectPtr<GtkWidget> MenuBar;
  // Not owned: it stays valid only while the parent form lives.
  GtkAccelGroup* Accelerators = nullptr;  // the parent form's
};

namespace {

void OnItemActivate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<TMenuItem*>(data);
  GuardCallback("menu item", [item] { item->Click(); });
}

void AddAccelerator(GtkWidget* widget, GtkAccelGroup* accelerators, TShortCut shortCut) {
  if (!shortCut || !accelerators) return;
  const TKeyChord chord = ShortCutToKeyChord(shortCut);
  const guint keyval = gdk_unicode_to_keyval(chord.Key);
  // The Command bit is the platform's primary accelerator modifier: Command on macOS, Control here.
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  guint mods = 0;
  if (chord.Primary) mods |= gdk_keymap_get_modifier_mask(keymap, GDK_MODIFIER_INTENT_PRIMARY_ACCELERATOR);
  if (chord.Shift) mods |= GDK_SHIFT_MASK;
  if (chord.Control) mods |= GDK_CONTROL_MASK;
  if (chord.Alt) mods |= GDK_MOD1_MASK;
  gtk_widget_add_accelerator(widget, "activate", accelerators, keyval, static_cast<GdkModifierType>(mods),
                             GTK_ACCEL_VISIBLE);
}

GtkWidget* MakeMenuItem(TMenuItem* item, GtkAccelGroup* accelerators) {
  GtkWidget* widget = gtk_menu_item_new_with_label(item->Text.c_str());
  gtk_widget_set_sensitive(widget, item->Enabled);
  AddAccelerator(widget, accelerators, item->ShortCut);
  // The connection is not stored: each item widget is destroyed, in Changed or the destructor,
  // before its item goes.
  g_signal_connect(widget, "activate", G_CALLBACK(OnItemActivate), item);
  if (!item->Items().empty()) {
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    for (TMenuItem* child : item->Items()) {
      // A hidden child is skipped along with its whole subtree.
      if (!child->Visible) continue;
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), MakeMenuItem(child, accelerators));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
  }
  gtk_widget_show_all(widget);
  return widget;
}

}  // namespace

TMainMenu::TMainMenu(TComponent* owner) : TMenuNode(owner), FNative(std::make_unique<Native>()) {
  FNative->MenuBar = AdoptRef(gtk_menu_bar_new());
}

TMainMenu::~TMainMenu() {
  // The widgets refer to the items, which go after this body: take the widgets away first.
  gtk_widget_destroy(FNative->MenuBar.get());
}

void TMainMenu::SetParent(TForm* form) {
  if (FParent == form) return;
  GtkWidget* bar = FNative->MenuBar.get();
  // The bar's own reference keeps it alive while it is out of any container.
  if (GtkWidget* old = gtk_widget_get_parent(bar)) gtk_container_remove(GTK_CONTAINER(old), bar);
  FParent = form;
  // Reset first, so a bar with no form registers no accelerators.
  FNative->Accelerators = nullptr;
  if (form) {
    TForm::Native& n = form->NativeState();
    FNative->Accelerators = n.Accelerators.get();
    // Packed at the start, the bar comes before Layers, which the form packed at the end.
    gtk_box_pack_start(GTK_BOX(n.Content), bar, FALSE, FALSE, 0);
    gtk_widget_show(bar);
  }
  Changed();
}

void TMainMenu::Changed() {
  GtkWidget* bar = FNative->MenuBar.get();
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  // Destroying the old items also drops their accelerators and signal handlers.
  for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(children);
  if (!FParent) return;
  // The first visible top-level item is the application menu, which has no counterpart on
  // this platform: it stays in the tree but is not shown.
  bool applicationItem = true;
  for (TMenuItem* item : Items()) {
    if (!item->Visible) continue;
    // With items [App, File, Edit] all visible, File and Edit are shown; if App is hidden, File is
    // the first visible one and is skipped instead.
    if (applicationItem) {
      applicationItem = false;
      continue;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), MakeMenuItem(item, FNative->Accelerators));
  }
}
