/*
 * Merges two versions of a text against their common base, by blocks or by lines. merge3 settles
 * the simple cases, splits the texts into units under a shared budget and hands them to
 * merge_units. That diffs both sides against the base, turns the gaps between matches into hunks,
 * groups those that overlap and writes the result in base order. A block group the sides changed
 * differently is merged again by lines before it counts as a conflict. Units are views into the
 * texts, which must outlive them. When a limit or memory runs out, ours comes back whole, marked
 * as one conflict.
 */
#include "app/edit/merge.hpp"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "app/edit/list_marker.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

using Units = std::span<const std::string_view>;
using Diff = std::vector<std::optional<std::size_t>>;

enum class Side : std::uint8_t { Ours, Theirs };

// Base units [base_start, base_end) were replaced by the side's [side_start, side_end).
struct Hunk {
  // An insertion has base_start == base_end, a deletion side_start == side_end.
  std::size_t base_start, base_end, side_start, side_end;
  Side side;
};

struct Group {
  std::size_t base_start, base_end;
  std::span<const Hunk> hunks;
};

// A list item as block splitting sees it: the marker needs a space or tab
// after it, or to end a text that has no final line break.
bool starts_list_item(std::string_view line) {
  const std::string_view rest = line.substr(indentation_length(line));
  const std::size_t m = list_marker_length(rest);
  return m > 0 && (m == rest.size() || is_space_or_tab(rest[m]));
}

// The next line of `text` from `pos`, its line break included.
std::string_view line_at(std::string_view text, std::size_t pos) {
  const std::size_t nl = text.find('\n', pos);
  // Without the npos case nl + 1 would wrap to 0 and, at pos 0, give an empty line on which the
  // loops never advance.
  return text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl + 1 - pos);
}

// Calls `unit` with each unit of the text in order, until it returns false.
// Nothing else is kept, so counting units costs no memory.
template <class F>
void for_each_unit(std::string_view text, bool line_mode, F&& unit) {
  if (line_mode) {
    for (std::size_t pos = 0; pos < text.size();) {
      const std::string_view line = line_at(text, pos);
      if (!unit(line)) return;
      pos += line.size();
    }
    return;
  }
  // Until the closing "---", lines that look like list items do not start a unit.
  bool front_matter_open = text.starts_with("---\n") || text.starts_with("---\r\n");
  bool closed_before = false;  // the line before closed the front matter
  bool blank_seen = false;
  std::size_t unit_start = 0, pos = 0;
  while (pos < text.size()) {
    const std::string_view line = line_at(text, pos);
    const bool blank = trim(line).empty();
    const bool unit_open = pos > unit_start;
    // Blank lines stay with the unit before them: "a\n\n- b\n- c\n" gives "a\n\n", "- b\n" and "-
    // c\n".
    if (unit_open && ((!blank && blank_seen) || (!front_matter_open && starts_list_item(line)) ||
                      closed_before)) {
      if (!unit(text.substr(unit_start, pos - unit_start))) return;
      unit_start = pos;
      blank_seen = false;
    }
    blank_seen = blank_seen || blank;
    closed_before = false;
    // pos > 0 keeps the opening "---" from closing the front matter itself.
    if (front_matter_open && pos > 0 && trim_end(line) == "---") {
      front_matter_open = false;
      closed_before = true;
    }
    pos += line.size();
  }
  if (pos > unit_start) unit(text.substr(unit_start));
}

// Takes the text's units from `budget`; false when there are more than it holds.
bool fits_unit_budget(std::string_view text, bool line_mode, std::size_t& budget) {
  bool fits = true;
  for_each_unit(text, line_mode, [&](std::string_view) {
    // `budget` belongs to the caller, so the three texts in merge3 draw on one total.
    if (budget == 0) return fits = false;
    --budget;
    return true;
  });
  return fits;
}

void append_units(std::string& out, Units units, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) out.append(units[i]);
}

// Hunks of one side, walking base and side in step over the matches.
void collect_hunks(const Diff& diff, std::size_t side_size, Side side, std::vector<Hunk>& out) {
  const std::size_t base_size = diff.size();
  std::size_t b = 0, s = 0;
  for (;;) {
    while (b < base_size && s < side_size && diff[b] == s) ++b, ++s;
    if (b == base_size && s == side_size) return;
    // The gap runs to the next matched base unit, which needs ascending matches. With base A B C
    // and side A X C the diff is 0, none, 2, giving base [1, 2) and side [1, 2).
    std::size_t next = b;
    while (next < base_size && !diff[next]) ++next;
    const std::size_t side_end = next < base_size ? *diff[next] : side_size;
    out.push_back({b, next, s, side_end, side});
    b = next;
    s = side_end;
  }
}

bool joins(std::size_t start, std::size_t end, const Hunk& h) {
  // Needs hunks sorted by base_start. Ranges that merely touch stay apart, an insertion joins a
  // range when strictly inside it, and two insertions join at the same point.
  const bool group_empty = start == end;
  const bool hunk_empty = h.base_start == h.base_end;
  if (!group_empty && !hunk_empty) return h.base_start < end;
  if (!group_empty) return start < h.base_start && h.base_start < end;
  return hunk_empty && h.base_start == start;
}

std::vector<Group> group_hunks(std::span<const Hunk> hunks) {
  std::vector<Group> groups;
  std::size_t i = 0;
  while (i < hunks.size()) {
    const std::size_t first = i;
    const std::size_t start = hunks[i].base_start;
    std::size_t end = hunks[i].base_end;
    for (++i; i < hunks.size() && joins(start, end, hunks[i]); ++i)
      end = std::max(end, hunks[i].base_end);
    groups.push_back({start, end, hunks.subspan(first, i - first)});
  }
  return groups;
}

// The text of one side over the group's base range.
std::string hunk_side_text(const Group& group, Side side, Units base, Units side_units) {
  std::string out;
  std::size_t pos = group.base_start;
  for (const Hunk& h : group.hunks) {
    // Stretches this side left alone come from the base, so a side without hunks yields the base
    // text.
    if (h.side != side) continue;
    append_units(out, base, pos, h.base_start);
    append_units(out, side_units, h.side_start, h.side_end);
    pos = h.base_end;
  }
  append_units(out, base, pos, group.base_end);
  return out;
}

void write_markers(std::string& out, std::string_view ours, std::string_view theirs) {
  const bool crlf =
      ours.find("\r\n") != std::string_view::npos || theirs.find("\r\n") != std::string_view::npos;
  const std::string_view nl = crlf ? "\r\n" : "\n";
  const auto side = [&](std::string_view text) {
    out.append(text);
    // A marker must begin a line, so a missing last break is added.
    if (!text.empty() && !text.ends_with('\n')) out.append(nl);
  };
  out.append("<<<<<<< vesk").append(nl);
  side(ours);
  out.append("=======").append(nl);
  side(theirs);
  out.append(">>>>>>> disk").append(nl);
}

// Block mode keeps both versions of a block, a blank line between them.
void write_both(std::string& out, std::string_view ours, std::string_view theirs) {
  const std::string_view sep = ours.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  out.append(ours);
  // "a" gets two breaks, "a\n" one and "a\n\n" none; an empty `ours` adds no gap.
  if (!ours.empty() && !ours.ends_with(std::string(sep) + std::string(sep))) {
    out.append(sep);
    if (!ours.ends_with('\n')) out.append(sep);
  }
  out.append(theirs);
}

// Reporting a conflict makes merge_units drop a line merge that gave up, instead of taking ours as
// merged.
MergeResult gave_up(std::string_view ours) { return {0, std::string(ours), 1, true}; }

MergeResult merge_units(std::string_view ours_text, Units base, Units ours, Units theirs,
                        bool line_mode) {
  const auto ours_diff = diff_blocks(base, ours);
  if (!ours_diff) return gave_up(ours_text);
  const auto theirs_diff = diff_blocks(base, theirs);
  if (!theirs_diff) return gave_up(ours_text);

  std::vector<Hunk> hunks;
  collect_hunks(*ours_diff, ours.size(), Side::Ours, hunks);
  collect_hunks(*theirs_diff, theirs.size(), Side::Theirs, hunks);
  // An insertion sorts before a replacement at the same start, and the stable sort keeps ours
  // ahead of theirs on ties.
  std::stable_sort(hunks.begin(), hunks.end(), [](const Hunk& a, const Hunk& b) {
    return std::pair(a.base_start, a.base_end) < std::pair(b.base_start, b.base_end);
  });

  MergeResult result;
  std::string& out = result.text;
  out.reserve(ours_text.size());
  std::size_t pos = 0;
  for (const Group& g : group_hunks(hunks)) {
    append_units(out, base, pos, g.base_start);
    pos = std::max(pos, g.base_end);
    const bool has_ours = std::ranges::any_of(g.hunks, [](auto& h) { return h.side == Side::Ours; });
    const bool has_theirs = std::ranges::any_of(g.hunks, [](auto& h) { return h.side != Side::Ours; });
    const std::string ours_side = hunk_side_text(g, Side::Ours, base, ours);
    const std::string theirs_side = hunk_side_text(g, Side::Theirs, base, theirs);
    // Both sides making the same change is no conflict; it is written once.
    if (!has_theirs || ours_side == theirs_side) {
      out.append(ours_side);
      continue;
    }
    if (!has_ours) {
      out.append(theirs_side);
      continue;
    }
    // The line merge runs with line_mode set, so it does not come back here. If it conflicts, its
    // text is dropped and both whole blocks are kept.
    if (!line_mode) {
      std::string group_base;
      append_units(group_base, base, g.base_start, g.base_end);
      MergeResult by_lines = merge3(group_base, ours_side, theirs_side, true);
      if (by_lines.conflicts == 0) {
        out.append(by_lines.text);
        continue;
      }
    }
    ++result.conflicts;
    // Taken before writing, so it is the byte offset where the first conflict starts.
    if (!result.conflict_at) result.conflict_at = out.size();
    if (line_mode) write_markers(out, ours_side, theirs_side);
    else write_both(out, ours_side, theirs_side);
  }
  append_units(out, base, pos, base.size());
  return result;
}

}  // namespace

std::vector<std::string_view> split_blocks(std::string_view text, bool line_mode) {
  std::vector<std::string_view> units;
  for_each_unit(text, line_mode, [&](std::string_view unit) {
    units.push_back(unit);
    return true;
  });
  return units;
}

std::optional<Diff> diff_blocks(std::span<const std::string_view> a,
                                std::span<const std::string_view> b) {
  Diff match(a.size());
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
    match[prefix] = prefix;
    ++prefix;
  }
  std::size_t suffix = 0;
  // The bounds leave out the prefix, so no unit is matched twice: {x, x} against {x} gives prefix
  // 1 and suffix 0.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    match[a.size() - 1 - suffix] = b.size() - 1 - suffix;
    ++suffix;
  }
  const std::size_t c = a.size() - prefix - suffix;
  const std::size_t d = b.size() - prefix - suffix;
  // The unmatched middles alone count towards the limit, so long texts with small edits can still
  // pass.
  if (static_cast<std::uint64_t>(c) * d > DIFF_CELL_LIMIT) return std::nullopt;
  if (c == 0 || d == 0) return match;

  // Units become small numbers so that the table compares integers.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(c + d);
  const auto id_of = [&](std::string_view u) {
    // A new unit gets the map's size before insertion; a repeated one keeps its first number.
    return ids.try_emplace(u, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  std::vector<std::uint32_t> x_ids(c), y_ids(d);
  for (std::size_t x = 0; x < c; ++x) x_ids[x] = id_of(a[prefix + x]);
  for (std::size_t y = 0; y < d; ++y) y_ids[y] = id_of(b[prefix + y]);

  // L[x][y]: the longest common subsequence of the middles from x and from y.
  const std::size_t width = d + 1;
  std::vector<std::uint32_t> table;
  try {
    table.assign((c + 1) * width, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // treated like a diff over the limit
  }
  // Filled from the end, since a cell needs the row below and the cell to its right; the extra
  // last row and column stay 0.
  for (std::size_t x = c; x-- > 0;) {
    std::uint32_t* row = &table[x * width];
    const std::uint32_t* below = row + width;
    for (std::size_t y = d; y-- > 0;)
      row[y] = x_ids[x] == y_ids[y] ? below[y + 1] + 1 : std::max(below[y], row[y + 1]);
  }
  std::size_t x = 0, y = 0;
  // The walk follows the longer remainder; on a tie it moves on in `a`. Neither index goes back,
  // so matches ascend, as collect_hunks needs.
  while (x < c && y < d) {
    if (x_ids[x] == y_ids[y]) {
      match[prefix + x] = prefix + y;
      ++x, ++y;
    } else if (table[(x + 1) * width + y] < table[x * width + y + 1]) {
      ++y;
    } else {
      ++x;
    }
  }
  return match;
}

MergeResult merge3(std::string_view base, std::string_view ours, std::string_view theirs,
                   bool line_mode) {
  // These checks come before the budget, so a text changed on one side alone merges whatever its
  // unit count.
  if (ours == theirs || theirs == base) return {std::nullopt, std::string(ours), 0, false};
  if (ours == base) return {std::nullopt, std::string(theirs), 0, false};
  // The per-unit arrays stay within the diff table's own bound, so a huge
  // text gives up before anything is allocated for it.
  std::size_t budget = MERGE_UNIT_LIMIT;
  if (!fits_unit_budget(base, line_mode, budget) || !fits_unit_budget(ours, line_mode, budget) ||
      !fits_unit_budget(theirs, line_mode, budget))
    return gave_up(ours);
  try {
    const auto base_units = split_blocks(base, line_mode);
    const auto ours_units = split_blocks(ours, line_mode);
    const auto theirs_units = split_blocks(theirs, line_mode);
    return merge_units(ours, base_units, ours_units, theirs_units, line_mode);
  } catch (const std::bad_alloc&) {
    return gave_up(ours);
  }
}

}  // namespace vesk
