// Find in note: search the text the view shows as the user types into the
// find entry, mark every match, and step between them with n and N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/window/reading/find_text.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// Enough to keep a one-letter query in a long note responsive.
inline constexpr std::size_t MAX_FIND_MATCHES = 5000;

// The first match starting at or after `top`; 0 when all lie above it.
std::size_t first_match_from(const std::vector<FindMatch>& matches, std::int32_t top);
// `current` moved by `delta`, wrapping around `count` (> 0).
std::size_t stepped_match(std::size_t current, int delta, std::size_t count);

// The visible matches of `query` in the buffer, case-insensitive, without
// overlap, read as the renderer's `tags` (when given) lay the text out, the
// tables' `rows` a cell at a time.
std::vector<FindMatch> search_buffer(GtkTextBuffer* buffer, const TagSet* tags, const CharRanges& rows,
                                     std::string_view query, std::size_t limit);

void find_in_note(WindowState& w, std::string_view query);
void show_current_match(WindowState& w);
void step_match(WindowState& w, int delta);
void open_find_bar(WindowState& w);
// The find entry's handlers.
void on_find_changed(WindowState& w);
bool on_find_key(WindowState& w, guint key);
void connect_find_entry(WindowState& w);

}  // namespace vesk
