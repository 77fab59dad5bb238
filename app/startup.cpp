/*
 * Creates the GTK application, runs it until it ends and returns its exit status.
 */
#include "app/startup.hpp"

#include <gtk/gtk.h>

namespace vesk {

int app_main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("dev.vesk.Vesk", G_APPLICATION_HANDLES_COMMAND_LINE);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}

}  // namespace vesk
