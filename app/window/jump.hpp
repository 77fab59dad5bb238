// Landing on a place in a document: a heading, a line, an offset or the top.
#pragma once

#include <cstdint>

#include "app/window/window_state.hpp"

namespace vesk {

void jump_to_target(WindowState& w, const JumpTarget& target);
// The first visible block at or after `i`, else the nearest before it, else `i`.
std::size_t visible_block_near(WindowState& w, std::size_t i);
// The character offset at the top of the visible area.
std::int32_t top_offset(WindowState& w);
// Byte offset where 1-based line `n` of `text` starts (its length when beyond).
std::uint64_t line_start_offset(std::string_view text, std::uint64_t n);

}  // namespace vesk
