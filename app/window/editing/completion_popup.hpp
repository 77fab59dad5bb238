// The wikilink completion popup of a window: shown under the cursor while a
// link's name is typed, never focused; the window's keys drive it.
#pragma once

#include <gdk/gdk.h>

#include "app/window/window_state.hpp"

namespace vesk {

// Shows, refreshes or hides the popup for the text before the cursor.
void update_completion(WindowState& w);
void on_cursor_moved(WindowState& w);
void accept_completion(WindowState& w);
void move_completion_selection(WindowState& w, int delta);
void hide_completion(WindowState& w);
bool completion_visible(const WindowState& w);
// The popup's keys while editing; false passes the key on to the edit keys.
bool on_completion_key(WindowState& w, guint key, GdkModifierType state);

}  // namespace vesk
