#include "app/window/unbuilt.hpp"

namespace vesk {

void open_switcher(WindowState&, int) {}
void close_switcher(WindowState&) {}
void open_find_bar(WindowState&) {}
void step_match(WindowState&, int) {}
void find_in_note(WindowState&, std::string_view) {}
void toggle_selection(WindowState&) {}
void delete_selected_blocks(WindowState&) {}
void edit_selected_blocks(WindowState&) {}
void toggle_selected_tasks(WindowState&) {}
void copy_selected_blocks(WindowState&) {}
void clear_selection(WindowState&) {}
void update_selection_marks(WindowState&) {}
void toggle_hide_done(WindowState&) {}
void toggle_task_here(WindowState&) {}
void toggle_task(WindowState&, std::size_t) {}
void toggle_callout(WindowState&, std::size_t) {}
void copy_block(WindowState&) {}
void edit_current_block(WindowState&) {}
void edit_note_source(WindowState&) {}
void edit_at_offset(WindowState&, std::int32_t) {}
void leave_editing(WindowState&) {}
void move_edit_to_click(WindowState&, std::size_t, std::int32_t) {}
void insert_block_below(WindowState&) {}
void move_list_item(WindowState&, int) {}
bool on_edit_key(WindowState&, guint, GdkModifierType, bool, bool) { return false; }
void undo_redo(WindowState&, bool) {}
void start_new_note(WindowState&, std::string_view) {}

}  // namespace vesk
