// app/window/settings: the settings page and its rows. May use
// app/window/document and below.
//
// The settings page over a window's text column: eight settings driven by
// the keyboard, each written where it lives as soon as it changes.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>

#include "app/window/settings/settings_state.hpp"
#include "app/window/window_state.hpp"
#include "core/config.hpp"

namespace vesk {

// Builds the page on first use, refreshes and shows it, and asks the desktop
// again what opens Markdown files.
void show_settings(WindowState& w);
// Hides the page and focuses the view, or closes a window without a document.
void close_settings(WindowState& w);
bool settings_shown(const WindowState& w);
void refresh_settings(WindowState& w);
// Direction 0 activates (toggles, or one step forward); >0 forward or on;
// <0 backward or off.
void change_setting(WindowState& w, std::int32_t direction);
// Among the sensitive rows, clamped at both ends.
void move_settings_selection(WindowState& w, int delta);
void save_settings(WindowState& w, const Config& config, std::string_view message);

// The page's key handler (capture phase); true when the key was used.
bool on_settings_key(WindowState& w, guint key, GdkModifierType state);
void on_settings_row_activated(WindowState& w, GtkListBoxRow* row);

}  // namespace vesk
