// Keys while an edit is active, and the two list commands of reading mode.
#pragma once

#include <gdk/gdk.h>

#include "app/window/window_state.hpp"

namespace vesk {

// False lets the key reach the text view.
bool on_edit_key(WindowState& w, guint key, GdkModifierType state, bool ctrl, bool plain);
// Key o: an empty block, or the next list item, below the block cursor.
void insert_block_below(WindowState& w);
// Alt+j/k: the list item under the block cursor one sibling down (0) or up (1).
void move_list_item(WindowState& w, int direction);

}  // namespace vesk
