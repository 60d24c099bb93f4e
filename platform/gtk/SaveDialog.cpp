/*
 * Shows a modal save dialog over the key window. It opens in the user's downloads folder, or in
 * the home folder when there is none, with FileName as the suggested name. When the user accepts a
 * local path, that path is written back into FileName and true is returned.
 */
#include <gtk/gtk.h>

#include "platform/Dialogs.h"
#include "platform/Responder.h"
#include "platform/gtk/GObjectPtr.h"

bool TSaveDialog::Execute() {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Guardar como", reinterpret_cast<GtkWindow*>(KeyWindow()), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  "_Cancelar", GTK_RESPONSE_CANCEL, "_Guardar",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GObjectPtr<GtkWidget> hold = RetainRef(dialog);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, folder ? folder : g_get_home_dir());
  gtk_file_chooser_set_current_name(chooser, FileName.c_str());
  // Blocks in a nested main loop until a response arrives; cancelling or closing the window gives
  // a response other than accept.
  bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  if (confirmed) {
    GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    confirmed = chosen != nullptr;  // a place that is not a local file cannot be saved to
    if (confirmed) FileName = chosen.get();
  }
  // Runs on every path, whether the dialog was confirmed or not.
  gtk_widget_destroy(dialog);
  return confirmed;
}
