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
// New notes.
void start_new_note(WindowState& w, std::string_view title);

}  // namespace vesk
