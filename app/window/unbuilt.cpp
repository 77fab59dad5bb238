#include "app/window/unbuilt.hpp"

namespace vesk {

void open_switcher(WindowState&, int) {}
void close_switcher(WindowState&) {}
void edit_selected_blocks(WindowState&) {}
void edit_current_block(WindowState&) {}
void edit_note_source(WindowState&) {}
void edit_at_offset(WindowState&, std::int32_t) {}
void leave_editing(WindowState&) {}
void move_edit_to_click(WindowState&, std::size_t, std::int32_t) {}
void insert_block_below(WindowState&) {}
void move_list_item(WindowState&, int) {}
bool on_edit_key(WindowState&, guint, GdkModifierType, bool, bool) { return false; }
void start_new_note(WindowState&, std::string_view) {}

}  // namespace vesk
