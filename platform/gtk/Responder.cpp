/*
 * Maps responder-style calls onto GTK. KeyWindow finds the active toplevel, and FirstResponder
 * finds that window's focused widget. SendActionMessage turns a selector such as "paste:" into a
 * WebKit editing command when the receiver is a web view, or into a "-clipboard" keybinding signal
 * for other widgets.
 */
#include <webkit2/webkit2.h>

#include <string>

#include "platform/Responder.h"

// Takes the first toplevel GTK reports as active, or null when no window has the focus.
TNativeWindow* KeyWindow() {
  TNativeWindow* key = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    if (gtk_window_is_active(GTK_WINDOW(l->data))) {
      key = static_cast<TNativeWindow*>(l->data);
      break;
    }
  }
  g_list_free(toplevels);
  return key;
}

TNativeResponder* FirstResponder(TNativeWindow* window) {
  if (!window) return nullptr;
  return reinterpret_cast<TNativeResponder*>(gtk_window_get_focus(GTK_WINDOW(window)));
}

TSelector RegisterSelector(const char* name) { return g_intern_string(name ? name : ""); }

void SendActionMessage(TNativeResponder* receiver, TSelector action, TObject*) {
  if (!receiver || !action) return;
  GtkWidget* widget = reinterpret_cast<GtkWidget*>(receiver);
  std::string name(action);
  // Drops one trailing colon, so "copy:" becomes "copy"; a bare ":" leaves an empty name, which
  // sends nothing.
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (name.empty()) return;
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    // WebKit's editing commands carry the action's name capitalised: "copy:" is "Copy".
    name[0] = static_cast<char>(g_ascii_toupper(name[0]));
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), name.c_str());
    return;
  }
  // Other widgets offer the standard edit actions as keybinding signals: "copy:" is "copy-clipboard".
  const guint signal = g_signal_lookup((name + "-clipboard").c_str(), G_OBJECT_TYPE(widget));
  if (!signal) return;
  GSignalQuery query;
  g_signal_query(signal, &query);
  // Emitted only when the signal takes no parameters, since no arguments are passed. A widget
  // without such a signal gets nothing.
  if (query.n_params == 0) g_signal_emit(widget, signal, 0);
}
