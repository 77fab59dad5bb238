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
// Find in note.
void open_find_bar(WindowState& w);
void step_match(WindowState& w, int delta);
void find_in_note(WindowState& w, std::string_view query);
// Block selection.
void toggle_selection(WindowState& w);
void delete_selected_blocks(WindowState& w);
void edit_selected_blocks(WindowState& w);
void toggle_selected_tasks(WindowState& w);
void copy_selected_blocks(WindowState& w);
void clear_selection(WindowState& w);
void update_selection_marks(WindowState& w);
// Tasks, callout folds and copying.
void toggle_hide_done(WindowState& w);
void toggle_task_here(WindowState& w);
void toggle_task(WindowState& w, std::size_t task);
void toggle_callout(WindowState& w, std::size_t fold);
void copy_block(WindowState& w);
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
// Undo (true) and redo (false).
void undo_redo(WindowState& w, bool undo);
// New notes.
void start_new_note(WindowState& w, std::string_view title);

}  // namespace vesk
