// Turning the window's document into the view's buffer, and keeping the
// reading column right for the view's width and the text size.
#pragma once

#include <cstdint>

#include "app/window/window_state.hpp"

namespace vesk {

// True when the view's buffer was patched in place, false when a new buffer
// was put into the view.
bool render_document(WindowState& w);
GtkTextBuffer* new_edit_buffer(WindowState& w);
// True when some table must be laid out again for this width.
bool layout_margins(WindowState& w, std::int32_t width);
void set_text_size(WindowState& w, std::uint32_t percent);
void on_page_width_changed(WindowState& w, GtkAdjustment* adjustment);
void schedule_rehighlight(WindowState& w);
void highlight_code_file(WindowState& w);
// The view's page width, 980 when unknown.
std::int32_t page_width(WindowState& w);

// Restyles the window's edit region; nothing without an active edit.
void restyle_edit_region(WindowState& w);

}  // namespace vesk
