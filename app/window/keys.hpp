// Every key of a window passes one dispatcher before the focused widget sees
// it; reading mode has a vi-like map over the block cursor.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/window/window_state.hpp"

namespace vesk {

// The window key controller's "key-pressed" handler (capture phase).
gboolean on_key_pressed(const std::weak_ptr<WindowState>& weak, guint key, GdkModifierType state);
// True when the key was handled; false lets it reach the focused widget.
bool on_window_key(WindowState& w, guint key, GdkModifierType state);
bool on_reading_key(WindowState& w, guint key, bool ctrl, bool alt, bool after_g, bool is_note);

void toggle_wrap(WindowState& w);
void toggle_focus_mode(WindowState& w);
void scroll_by(GtkScrolledWindow* scroller, double pixels);
void scroll_pages(WindowState& w, int direction);
void activate_zoom(WindowState& w, int step);

}  // namespace vesk
