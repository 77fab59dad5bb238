// Running the switcher's selected row: a note, a new note, a template choice,
// a heading or a command.
#pragma once

#include "app/window/window_state.hpp"

namespace vesk {

void activate_switcher_row(WindowState& w);

}  // namespace vesk
