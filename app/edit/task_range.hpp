// The buffer range of a task item's text, for striking or hiding it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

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

// For each of `boxes` (buffer offsets, in any order), the index of the first
// of `blocks` in their order whose buffer range holds it, the block that
// task_text_range takes, or none. One sweep for all, where looking for each
// in turn costs the whole table: a long note has tens of thousands of both.
template <class Blocks>
std::vector<std::optional<std::size_t>> blocks_holding(const Blocks& blocks, const std::vector<std::int32_t>& boxes) {
  std::vector<std::size_t> by_box(boxes.size()), by_start(blocks.size());
  std::iota(by_box.begin(), by_box.end(), std::size_t{0});
  std::iota(by_start.begin(), by_start.end(), std::size_t{0});
  std::sort(by_box.begin(), by_box.end(), [&](std::size_t a, std::size_t b) { return boxes[a] < boxes[b]; });
  std::sort(by_start.begin(), by_start.end(),
            [&](std::size_t a, std::size_t b) { return blocks[a].buffer_start < blocks[b].buffer_start; });
  std::vector<std::optional<std::size_t>> out(boxes.size());
  // The blocks begun at or before the box, first in the table's order. One
  // that ends before the box ends before every later box too.
  std::set<std::size_t> begun;
  std::size_t next = 0;
  for (const std::size_t t : by_box) {
    const std::int32_t box = boxes[t];
    for (; next < by_start.size() && blocks[by_start[next]].buffer_start <= box; ++next) begun.insert(by_start[next]);
    while (!begun.empty() && blocks[*begun.begin()].buffer_end < box) begun.erase(begun.begin());
    if (!begun.empty()) out[t] = *begun.begin();
  }
  return out;
}

}  // namespace vesk
