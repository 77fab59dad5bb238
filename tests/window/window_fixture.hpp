// A registered application and one window built on it, for in-process window tests.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/diagnostics/at_rest.hpp"
#include "app/style/fontconfig_rule.hpp"
#include "app/style/theme.hpp"
#include "app/window/build_window.hpp"

namespace vesk::test {

// Runs the main loop until `done` holds, for at most `ms`; answers whether it
// held. The time is only a guard against a test that would hang.
inline bool wait_until(const std::function<bool()>& done, int ms = 10000) {
  const gint64 until = g_get_monotonic_time() + ms * 1000;
  while (!done()) {
    if (g_get_monotonic_time() >= until) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done()) g_usleep(1000);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return true;
}

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the application does, before the first font is looked up.
    static const bool fonts = (load_fontconfig_rules(), true);
    (void)fonts;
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

  // Until the window has finished what it began (app/diagnostics/at_rest.hpp).
  bool wait_for_rest() const {
    return wait_until([this] { return window_at_rest(*window); });
  }
  // Until the window has painted one more frame.
  bool wait_for_frame() const {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->window));
    if (!clock) return false;
    bool painted = false;
    const gulong id =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(window->window));
    const bool done = wait_until([&] { return painted; });
    g_signal_handler_disconnect(clock, id);
    return done;
  }
  // Shows the window and waits for its first frame and for rest.
  void present() const {
    gtk_window_present(GTK_WINDOW(window->window));
    EXPECT_TRUE(wait_for_frame());
    EXPECT_TRUE(wait_for_rest());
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
