// A window of the app and a temporary folder of the run's own, for the
// benchmarks that need a display.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "app/app_state.hpp"
#include "app/window/build_window.hpp"

namespace vesk::bench {

struct BenchWindow {
  GtkApplication* app = nullptr;
  std::shared_ptr<AppState> state;
  std::shared_ptr<WindowState> w;
  std::filesystem::path dir;

  BenchWindow(const char* app_id, bool shown) {
    gtk_init();
    app = gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
    state = std::make_shared<AppState>();
    state->theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
    w = build_window(app, *state);
    if (shown) gtk_window_present(GTK_WINDOW(w->window));
    // A folder of its own: two runs at once must not write each other's files.
    char* made = g_dir_make_tmp("vesk-bench-XXXXXX", nullptr);
    dir = made;
    g_free(made);
  }

  ~BenchWindow() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::filesystem::path file(const std::string& name, const std::string& text) const {
    const std::filesystem::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

}  // namespace vesk::bench
