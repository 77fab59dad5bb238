/*
 * Restyles running windows when the desktop theme or the zoom changes. Either handler rebuilds the
 * application CSS into the provider AppState already holds, then goes through the open windows.
 * The CSS depends on both theme and text size, so each handler stores its new value in AppState
 * for the other to build from.
 */
#include "app/shell/theme_watch.hpp"

#include <cstdio>

#include "app/style/app_css.hpp"
#include "app/style/tag_colours.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/status.hpp"
#include "app/window/window_state.hpp"
#include "core/config.hpp"

namespace vesk {

std::uint32_t next_text_size(std::uint32_t t, std::int32_t step) {
  if (step == 0) return 100;
  if (step == 1) {
    for (auto s : TEXT_SIZE_STEPS)
      if (s > t) return s;
    return t;
  }
  // Walked from the largest step down, so the first smaller one is the nearest: 105 gives 100,
  // while 70 has none below and stays.
  for (auto it = TEXT_SIZE_STEPS.rbegin(); it != TEXT_SIZE_STEPS.rend(); ++it)
    if (*it < t) return *it;
  return t;
}

bool is_theme_switch(GFileMonitorEvent event, std::string_view name, std::string_view other_name) {
  switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_RENAMED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
      // A rename carries the new name in other_name, so either may match.
      return name == "theme.name" || other_name == "theme.name";
    default:
      return false;
  }
}

void on_theme_changed(AppState& app) {
  Theme theme = load_theme();
  const std::string css = build_app_css(theme, app.text_size);
  gtk_css_provider_load_from_data(app.css_provider.get(), css.c_str(), -1);
  const std::string theme_css = read_theme_css();
  gtk_css_provider_load_from_data(app.theme_css_provider.get(), theme_css.c_str(), -1);
  for (const auto& w : app.windows) {
    apply_theme_to_tags(*w->tags, theme);
    view_private(w->view).palette = build_view_palette(theme);
    gtk_widget_queue_draw(GTK_WIDGET(w->view));
    w->doc.theme = theme;
  }
  std::fprintf(stderr, "vesk: theme reloaded (accent %s)\n", theme.accent.c_str());
  // Moved last, since the loop and the message above still read it.
  app.theme = std::move(theme);
}

void on_text_size(AppState& app, std::int32_t step) {
  const std::uint32_t n = next_text_size(app.text_size, step);
  Config config = load_config();
  config.text_size = n;
  (void)save_config(config);  // the size changes even when it can't be kept
  const std::string message = "Text size " + std::to_string(n) + "%";
  // Compared before text_size is overwritten: a step up at 240 restyles nothing but still shows
  // the message.
  const bool changed = n != app.text_size;
  if (changed) {
    app.text_size = n;
    const std::string css = build_app_css(app.theme, n);
    gtk_css_provider_load_from_data(app.css_provider.get(), css.c_str(), -1);
  }
  for (const auto& w : app.windows) {
    if (changed) set_text_size(*w, n);
    if (gtk_window_is_active(GTK_WINDOW(w->window))) show_message(*w, message);
  }
}

}  // namespace vesk
