// Building a window: its widget tree, tag set, view and records.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/app_state.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

std::shared_ptr<WindowState> build_window(GtkApplication* application, AppState& app);

}  // namespace vesk
