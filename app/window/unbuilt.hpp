// Window features that keys and clicks already reach but that the program does
// not have yet. Each does nothing (or reports that nothing was handled), so
// their keys are taken without effect; each is replaced by its real form.
#pragma once

#include <gdk/gdk.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/window/window_state.hpp"

namespace vesk {

// Switcher (mode 0 everything, 1 notes, 2 headings).
void open_switcher(WindowState& w, int mode);
void close_switcher(WindowState& w);
// The block selection as one edited region.
void edit_selected_blocks(WindowState& w);
// Editing.
void edit_current_block(WindowState& w);
void edit_note_source(WindowState& w);
void edit_at_offset(WindowState& w, std::int32_t offset);
void leave_editing(WindowState& w);
// A click outside the edited region while editing: commit, then edit the
// clicked block at the clicked character.
void move_edit_to_click(WindowState& w, std::size_t block, std::int32_t offset);
void insert_block_below(WindowState& w);
void move_list_item(WindowState& w, int direction);
// Edit-mode keys: false lets the key reach the text view.
bool on_edit_key(WindowState& w, guint key, GdkModifierType state, bool ctrl, bool plain);
// New notes.
void start_new_note(WindowState& w, std::string_view title);

}  // namespace vesk
