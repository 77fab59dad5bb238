// Landing on a place in a document: a heading, a line, an offset or the top.
#pragma once

#include <cstdint>

#include "app/window/window_state.hpp"

namespace vesk {

void jump_to_target(WindowState& w, const JumpTarget& target);
// The next (+1) or previous (-1) visible block becomes the block cursor.
void move_block_cursor(WindowState& w, int delta);
// The first block and the top (end false), or the last block and the end.
void go_to_edge(WindowState& w, bool end);
// Scrolls so the whole block shows when it fits, its start first.
void scroll_to_block(WindowState& w, std::size_t index);
// The first visible block at or after `i`, else the nearest before it, else `i`.
std::size_t visible_block_near(WindowState& w, std::size_t i);
// The character offset at the top of the visible area.
std::int32_t top_offset(WindowState& w);
// Byte offset where 1-based line `n` of `text` starts (its length when beyond).
std::uint64_t line_start_offset(std::string_view text, std::uint64_t n);

}  // namespace vesk
