/*
 * Passes a URI to the stored launcher function when one is set and to gtk_show_uri otherwise;
 * setting and launching share one function-local static, created on first use.
 */
#include "app/window/reading/launch_uri.hpp"

namespace vesk {

namespace {

std::function<void(GtkWindow*, const std::string&)>& launcher() {
  static std::function<void(GtkWindow*, const std::string&)> f;
  return f;
}

}  // namespace

void launch_uri(GtkWindow* parent, const std::string& uri) {
  if (launcher()) {
    launcher()(parent, uri);
    return;
  }
  gtk_show_uri(parent, uri.c_str(), GDK_CURRENT_TIME);
}

void set_uri_launcher(std::function<void(GtkWindow*, const std::string&)> f) { launcher() = std::move(f); }

}  // namespace vesk
