// The buffer range of a task item's text, for striking or hiding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

struct TaskTextRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  // Start and exclusive end of the block the task item forms, when it forms one.
  std::optional<std::pair<std::int32_t, std::int32_t>> block_range;

  bool operator==(const TaskTextRange&) const = default;
};

// Whether the source from `block_start` up to the task box's opening bracket
// (`task_offset` - 1) is only a list marker and spaces or tabs. A box that
// lies before its block's start is no such item.
bool task_item_is_whole_block(std::string_view source, std::size_t block_start,
                              std::size_t task_offset);

// `task_offset` is the source offset just after the box's '[', `box_offset`
// the buffer offset of the three-character box. `blocks` are rendered blocks
// (`buffer_start`, inclusive `buffer_end`, `source_start`); `line_end(offset)`
// gives the buffer offset where the line holding `offset` ends.
template <class Blocks, class LineEnd>
TaskTextRange task_text_range(LineEnd&& line_end, const Blocks& blocks, std::string_view source,
                              std::size_t task_offset, std::int32_t box_offset) {
  for (const auto& block : blocks) {
    if (block.buffer_start > box_offset || box_offset > block.buffer_end) continue;
    if (task_offset != 0 && task_item_is_whole_block(source, block.source_start, task_offset)) {
      return {box_offset + 3, block.buffer_end,
              std::pair<std::int32_t, std::int32_t>(block.buffer_start, block.buffer_end + 1)};
    }
    break;
  }
  return {box_offset + 3, line_end(box_offset), std::nullopt};
}

}  // namespace vesk
