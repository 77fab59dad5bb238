// Back and forward between notes: where the reader was, and going there again.
#pragma once

#include <optional>

#include "app/window/window_state.hpp"

namespace vesk {

// None for a document without a path (text piped in, no document).
std::optional<HistoryEntry> current_location(WindowState& w);
// Records the current place before another note opens; empties `forward`.
void push_history(WindowState& w, bool remember);
void go_back(WindowState& w);
void go_forward(WindowState& w);
void open_history_entry(WindowState& w, const HistoryEntry& entry);

}  // namespace vesk
