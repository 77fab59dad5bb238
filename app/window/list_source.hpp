// Installing a note text made by a list command: stored, recorded for undo,
// saved and shown.
#pragma once

#include <cstddef>
#include <string>

#include "app/window/window_state.hpp"

namespace vesk {

void apply_list_source(WindowState& w, std::string text, std::size_t caret);

}  // namespace vesk
