// Acting on a run of whole blocks: SELECT mode (v, then the reading keys move
// the block cursor) or the blocks under a text selection made with the mouse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/render/rendered_doc.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// (first, last) block indices, inclusive.
using BlockRun = std::pair<std::size_t, std::size_t>;

struct SelectionRanges {
  std::uint64_t source_start = 0, source_end = 0;  // bytes, end exclusive
  std::int32_t buffer_start = 0, buffer_end = 0;
  bool operator==(const SelectionRanges&) const = default;
};

// The blocks a text selection [start, end] touches.
std::optional<BlockRun> blocks_under(const std::vector<Block>& blocks, std::int32_t start, std::int32_t end);
// The run's ranges, nested list items below its last block included.
std::optional<SelectionRanges> run_ranges(const std::vector<Block>& blocks, BlockRun run);

struct TaskToggle {
  std::string text;
  std::size_t changed = 0;
  bool ticked = false;  // the direction: tick (some were unticked) or untick
};
// Ticks every task in [start, end), or unticks them all when all are ticked.
TaskToggle toggle_tasks_in(std::string_view source, const std::vector<TaskMark>& tasks, std::uint64_t start,
                           std::uint64_t end);

std::string deleted_message(std::size_t n);

std::optional<BlockRun> block_selection(WindowState& w);
std::optional<SelectionRanges> selection_ranges(WindowState& w);

void toggle_selection(WindowState& w);
void update_selection_marks(WindowState& w);
void clear_selection(WindowState& w);
// The run as one edited region.
void edit_selected_blocks(WindowState& w);
void delete_selected_blocks(WindowState& w);
void toggle_selected_tasks(WindowState& w);
void copy_selected_blocks(WindowState& w);

}  // namespace vesk
