// Driving a window without a real keyboard or pointer, for scripted runs.
#pragma once

#include <gdk/gdk.h>

#include <string>

#include "app/window/window_state.hpp"

namespace vesk {

void simulate_click(WindowState& w, int count, double x, double y);
void simulate_key(WindowState& w, guint keyval, GdkModifierType state);
std::string scroll_report(WindowState& w);

}  // namespace vesk
