/* engine_shell URL: the engine's floor for the start-up and memory benchmark. One 1280x720 window
 * whose whole client area is a WebKitGTK web view loading URL, nothing else: no splash, no menu,
 * no download handling, no start-up copy, and only GTK and WebKit linked. It renders the way the
 * client decides to: with the GPU only where the machine has a DRM render node; without one, GDK
 * and WebKit's UI side are told not to probe GL (the same environment switches, for the same
 * span) and the web view renders in software. */
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean machine_has_gpu(void) {
  DIR* dri = opendir("/dev/dri");
  gboolean found = FALSE;
  if (!dri) return FALSE;
  for (struct dirent* e; !found && (e = readdir(dri));) found = strncmp(e->d_name, "renderD", 7) == 0;
  closedir(dri);
  return found;
}

static const char* const no_gl_switches[][2] = {{"GDK_GL", "disable"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
static gboolean switch_set[2];

static gboolean remove_no_gl_switches(gpointer unused) {
  (void)unused;
  for (int i = 0; i < 2; ++i)
    if (switch_set[i]) g_unsetenv(no_gl_switches[i][0]);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  const gboolean gpu = machine_has_gpu();
  if (!gpu) {
    for (int i = 0; i < 2; ++i)
      if (!g_getenv(no_gl_switches[i][0])) switch_set[i] = g_setenv(no_gl_switches[i][0], no_gl_switches[i][1], TRUE);
    g_idle_add_full(G_PRIORITY_HIGH, remove_no_gl_switches, NULL, NULL);
  }
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "engine_shell");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
      gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
