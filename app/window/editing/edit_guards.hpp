// Buffer handlers that keep every change, and the cursor, inside the region
// being edited; connected to every buffer the view gets.
#pragma once

#include <cstdint>

#include "app/window/window_state.hpp"

namespace vesk {

void connect_edit_guards(WindowState& w, GtkTextBuffer* buffer);

void guard_insert_text(WindowState& w, GtkTextBuffer* buffer, const GtkTextIter* location);
void on_mark_set(WindowState& w, GtkTextBuffer* buffer, const GtkTextIter* location, GtkTextMark* mark);
void guard_delete_range(WindowState& w, GtkTextBuffer* buffer, const GtkTextIter* start, const GtkTextIter* end);

// Deletions are refused this long after a refused insertion, so a key that
// both inserts and deletes (a replaced selection) leaves nothing half done.
inline constexpr std::int64_t DELETE_HOLD_US = 500000;

}  // namespace vesk
