// Opening a URI with the desktop's default handler.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vesk {

// Launches `uri` with `parent` as the dialog parent; the outcome is not reported.
void launch_uri(GtkWindow* parent, const std::string& uri);

// Tests replace the launcher to see what would be opened; an empty function
// restores the desktop's.
void set_uri_launcher(std::function<void(GtkWindow*, const std::string&)> launcher);

}  // namespace vesk
