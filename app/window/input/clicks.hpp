// The view's clicks and pointer shape: task boxes, links and fold titles act
// on a single click, a double click edits, and the text view never places a
// cursor in rendered text.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window/window_state.hpp"

namespace vesk {

// Widget coordinates to a 32-bit integer: truncated, saturated, NaN as 0.
std::int32_t click_coordinate(double v);

// The click gesture's "released" handler: button 1 clicks, 8 back, 9 forward.
// `place_caret` first does the text view's own share of a press (a scripted
// click has no text view behind it).
void on_click(WindowState& w, guint button, int n_press, double x, double y, bool place_caret = false);
void handle_click(WindowState& w, int n_press, double x, double y);
void on_motion(WindowState& w, double x, double y);
// The character under the pointer, only when the pointer is really over it.
std::optional<std::int32_t> glyph_hit(WindowState& w, double x, double y);
std::optional<std::size_t> task_at_offset(WindowState& w, std::int32_t offset);
// The fold whose title line holds the offset.
std::optional<std::size_t> fold_title_at(WindowState& w, std::int32_t offset);

}  // namespace vesk
