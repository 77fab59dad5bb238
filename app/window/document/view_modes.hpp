// The window's display modes the user switches: line wrapping, focus mode and
// the text size.
#pragma once

#include "app/window/window_state.hpp"

namespace vesk {

void toggle_wrap(WindowState& w);
// Focus mode dims every block but the selected one.
void toggle_focus_mode(WindowState& w);
// The app's text size one step up (1), down (-1) or back to 100% (0).
void activate_zoom(WindowState& w, int step);

}  // namespace vesk
