// app/window/input: the key and click handlers, routing what the user presses
// to the areas below. May use every other area of app/window.
//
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
// A key that waited for a long note's load: the window's keys first, then
// what the text view would have done with it while editing.
void replay_key(WindowState& w, guint key, GdkModifierType state);
// While editing, what the text view does with a key no map handled: moves,
// a line break, a deletion, and with `type_text` a printable character typed.
void imitate_unhandled_key(WindowState& w, guint key, GdkModifierType state, bool type_text);
bool on_reading_key(WindowState& w, guint key, bool ctrl, bool alt, bool after_g, bool is_note);

void scroll_by(GtkScrolledWindow* scroller, double pixels);
void scroll_pages(WindowState& w, int direction);

}  // namespace vesk
