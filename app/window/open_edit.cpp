/*
 * Turns a requested mode and byte offset into a block and caret, then starts editing there, with
 * fallbacks when no block fits.
 */
#include "app/window/open_edit.hpp"

#include <algorithm>

#include "app/window/edit.hpp"
#include "app/window/edit_keys.hpp"

namespace vesk {

std::optional<std::size_t> block_before(const std::vector<Block>& blocks, std::size_t offset) {
  // Stays empty when every block starts after `offset`. With starts 0, 10 and 25, offset 12 gives
  // block 1.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].source_start <= offset) found = i;
  return found;
}

std::size_t caret_in_block(std::string_view source, const Block& block, std::size_t offset) {
  const std::size_t start = std::min<std::size_t>(block.source_start, source.size());
  // An offset outside the block moves to its nearer end, and both ends stay within the source.
  const std::size_t end = std::clamp<std::size_t>(offset, start, std::min<std::size_t>(block.source_end, source.size()));
  const std::string_view part = source.substr(start, end - start);
  std::size_t crlf = 0;
  for (std::size_t at = part.find("\r\n"); at != std::string_view::npos; at = part.find("\r\n", at + 2)) ++crlf;
  // For "a\r\nb" and offset 4 this is 4 - 1 = 3.
  return part.size() - crlf;
}

void start_open_edit(WindowState& w, const OpenEdit& edit) {
  const auto& blocks = w.doc.rendered.blocks;
  const auto found = edit.mode == 0 || edit.mode == 1 ? block_before(blocks, edit.offset) : std::nullopt;
  if (edit.mode == -1) {
    edit_document(w, CaretPlacement::at_end());
  } else if (found && edit.mode == 0) {
    select_block(w.view, *found);
    edit_block(w, *found, CaretPlacement::at_byte(caret_in_block(w.doc.source, blocks[*found], edit.offset)));
  } else if (found && edit.mode == 1) {
    // insert_block_below takes no index, so the block is selected first.
    select_block(w.view, *found);
    insert_block_below(w);
  } else if (w.doc.kind.is_code()) {
    edit_document(w, CaretPlacement::at_line(1));
  } else {
    if (!blocks.empty()) select_block(w.view, blocks.size() - 1);
    insert_block_below(w);
  }
}

}  // namespace vesk
