// Which lines changed between two texts: the runs of lines to replace, so a
// re-render patches each changed place on its own and lines between two
// changes keep their measured layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Lines [a_start, a_end) of the old text become lines [b_start, b_end) of the new one.
struct LineHunk {
  std::size_t a_start = 0, a_end = 0, b_start = 0, b_end = 0;
  bool operator==(const LineHunk&) const = default;
};

// The hunks, in order, of a shortest edit between two line lists (lines
// compared whole). Past `max_edits` inserted and deleted lines, one hunk from
// the first to the last differing line.
std::vector<LineHunk> line_hunks(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                                 std::size_t max_edits = 1000);
std::vector<LineHunk> line_hunks(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                 std::size_t max_edits = 1000);

// A text cut after each "\n" (the last line may have none).
std::vector<std::string_view> split_after_newlines(std::string_view text);

// Where byte `offset` of `before` stands in `after`: moved with the lines
// around it when they are unchanged, else at the start of what replaced them.
std::size_t shift_offset(std::string_view before, std::string_view after, std::size_t offset);

}  // namespace vesk
