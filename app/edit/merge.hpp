// Three-way merge of note texts over units: Markdown blocks (paragraph runs,
// list items, the front matter) or single lines. A longest-common-subsequence
// diff with a hard size limit; beyond it the merge gives up and keeps ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The largest product of the two unmatched middle lengths (in units) that is diffed.
inline constexpr std::uint64_t DIFF_CELL_LIMIT = 16'000'000;
// The most units of the three texts together that a merge takes on; beyond it
// the merge gives up, so its per-unit arrays (about 48 bytes a unit at most)
// stay within the diff table's bound of about 64 MB.
inline constexpr std::size_t MERGE_UNIT_LIMIT = 1'000'000;

struct MergeResult {
  std::optional<std::size_t> conflict_at;  // where the first unresolved conflict begins
  std::string text;
  std::size_t conflicts = 0;
  bool gave_up = false;  // a diff or the texts exceeded a limit (or memory ran out); text is ours
};

// Slices of `text`, line breaks included, whose concatenation is the text.
std::vector<std::string_view> split_blocks(std::string_view text, bool line_mode);

// For each unit of `a`, the index of the unit of `b` it is matched with;
// nothing when the unmatched middles are too large to diff.
std::optional<std::vector<std::optional<std::size_t>>> diff_blocks(
    std::span<const std::string_view> a, std::span<const std::string_view> b);

// Merges the changes from `base` to `ours` and to `theirs`. Block mode retries
// a conflicting group line by line and otherwise keeps both sides; line mode
// writes conflict markers.
MergeResult merge3(std::string_view base, std::string_view ours, std::string_view theirs,
                   bool line_mode);

}  // namespace vesk
