// Window features that keys and clicks already reach but that the program does
// not have yet. Each does nothing (or reports that nothing was handled), so
// their keys are taken without effect; each is replaced by its real form.
#pragma once

#include "app/window/window_state.hpp"

namespace vesk {

// The block selection as one edited region.
void edit_selected_blocks(WindowState& w);

}  // namespace vesk
