/*
 * Empty bodies: each call returns at once and leaves the window unchanged.
 */
#include "app/window/unbuilt.hpp"

namespace vesk {

void open_switcher(WindowState&, int) {}
void close_switcher(WindowState&) {}
void edit_selected_blocks(WindowState&) {}
void start_new_note(WindowState&, std::string_view) {}

}  // namespace vesk
