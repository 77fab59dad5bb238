// Whether a window has finished what it began, so that a script or a test
// can go on as soon as it has, instead of after a guessed delay.
#pragma once

#include "app/window/window_state.hpp"

namespace vesk {

// No note loading in pieces, no re-render or restyle waiting on its timer,
// no crossfade, no scroll waiting for a layout, and a held place whose
// layout has settled. A save or a disk check still to come does not count:
// they change the file, not what the view shows.
bool window_at_rest(WindowState& w);

}  // namespace vesk
