// Starting to edit a file that was opened as new, as its OpenEdit asks.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app/render/rendered_doc.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// The last block whose source starts at or before `offset`.
std::optional<std::size_t> block_before(const std::vector<Block>& blocks, std::size_t offset);
// Where `offset` falls within the block's source, "\r\n" counted as one byte.
std::size_t caret_in_block(std::string_view source, const Block& block, std::size_t offset);

void start_open_edit(WindowState& w, const OpenEdit& edit);

}  // namespace vesk
