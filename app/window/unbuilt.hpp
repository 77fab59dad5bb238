// Window features that keys and clicks already reach but that the program does
// not have yet. Each does nothing (or reports that nothing was handled), so
// their keys are taken without effect; each is replaced by its real form.
#pragma once

#include <gdk/gdk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/window_state.hpp"

namespace vesk {

// Settings page.
void show_settings(WindowState& w);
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
// Undo (true) and redo (false).
void undo_redo(WindowState& w, bool undo);
// Installs a new document text (undo entry, save, re-render).
void apply_source(WindowState& w, std::string text, std::size_t caret, bool record);

}  // namespace vesk
