/*
 * Tells whether a task item fills its block, by looking at what stands before its box.
 */
#include "app/edit/task_range.hpp"

#include "app/edit/list_marker.hpp"
#include "core/unicode.hpp"

namespace vesk {

bool task_item_is_whole_block(std::string_view source, std::size_t block_start,
                              std::size_t task_offset) {
  // No bracket can precede offset 0, and the unsigned subtraction below would wrap round.
  if (task_offset == 0) return false;
  const std::size_t bracket = task_offset - 1;
  if (bracket < block_start || bracket > source.size()) return false;
  const std::string_view before = trim_start(source.substr(block_start, bracket - block_start));
  const std::size_t marker = list_marker_length(before);
  if (marker == 0) return false;
  for (char c : before.substr(marker))
    if (!is_space_or_tab(c)) return false;
  return true;
}

}  // namespace vesk
