// A registered application and one window built on it, for in-process window tests.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/style/theme.hpp"
#include "app/window/build_window.hpp"

namespace vesk::test {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    static GtkApplication* application = [] {
      GtkApplication* a = gtk_application_new("dev.vesk.Test.Window", G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    app = std::make_shared<AppState>();
    app->theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
    window = build_window(application, *app);
  }
  void TearDown() override {
    if (window) gtk_window_destroy(GTK_WINDOW(window->window));
    window.reset();
    app.reset();
    settle();
  }

  // Runs the main loop until nothing is pending, and a little while longer
  // when asked, so timers and layouts happen.
  static void settle(int ms = 0) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    do {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (ms) g_usleep(2000);
    } while (g_get_monotonic_time() < until);
  }

  std::string buffer_text() const {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    char* t = gtk_text_buffer_get_text(b, &s, &e, TRUE);
    std::string out = t;
    g_free(t);
    return out;
  }
  std::string mode_text() const { return gtk_label_get_text(window->mode_label); }
  std::string message_text() const { return gtk_label_get_text(window->message_label); }
  bool mode_has_class(const char* name) const { return gtk_widget_has_css_class(GTK_WIDGET(window->mode_label), name); }

  std::shared_ptr<AppState> app;
  std::shared_ptr<WindowState> window;
};

}  // namespace vesk::test
