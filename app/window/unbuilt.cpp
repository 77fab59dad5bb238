#include "app/window/unbuilt.hpp"

namespace vesk {

void show_settings(WindowState&) {}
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
void undo_redo(WindowState&, bool) {}
void apply_source(WindowState&, std::string, std::size_t, bool) {}

}  // namespace vesk
