// Table layout: dividing the reading column among a table's columns, and the
// tab stops (and their cache key) that place the columns in the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

enum class ColumnAlign { None, Left, Center, Right };

inline constexpr int32_t TABLE_COLUMN_GAP = 28;
inline constexpr int32_t TABLE_MIN_COLUMN = 36;

// Sum of the gaps between n columns.
int32_t table_gaps(std::size_t columns);

// True when the natural widths fit within `limit` pixels; then they are the
// widths, and the minimum widths need not be measured.
bool table_fits(const std::vector<int32_t>& natural, int32_t limit);

// Widths for a table that does not fit: narrow columns keep their natural
// width, the others share the rest in proportion, none narrower than
// TABLE_MIN_COLUMN nor, up to 2/5 of the room, than its widest word. When the
// words still need more than the room, the widest columns give the rest down
// to one level (their cells wrap inside words): the table always fits, as
// long as the room holds TABLE_MIN_COLUMN a column.
std::vector<int32_t> divide_table_widths(const std::vector<int32_t>& natural,
                                         const std::vector<int32_t>& minimum, int32_t limit);

// Widest a table may be laid out in a view `width` wide whose reading margin
// is `margin`. At the top level it may reach past the text column, centred in
// the view. Inside a quote or callout (`quoted`) or after a list item's first
// line (`item_indent`, pixels right of the margin) it gets the room of what
// holds it: from that block's text to the column's right edge, clear of a
// callout box's right side. Where that room is too narrow, columns give way.
int32_t table_width_limit(int32_t width, int32_t margin, bool quoted = false, int32_t item_indent = 0);

// The left margin of a table of `table_width` pixels: a top-level table
// wider than the column is centred in the view, a narrower one starts at the
// margin; inside a quote, callout or list item it starts at that block's text.
int32_t table_left_margin(int32_t table_width, int32_t width, int32_t margin, bool quoted = false,
                          int32_t item_indent = 0);

struct TabStop {
  ColumnAlign align = ColumnAlign::Left;  // Left, Center or Right
  int32_t position = 0;                   // pixels

  bool operator==(const TabStop&) const = default;
};

std::vector<TabStop> table_tab_stops(const std::vector<int32_t>& widths,
                                     const std::vector<ColumnAlign>& aligns);

// Identifies one layout: tables with the same stops and width share a tag.
std::string table_layout_key(const std::vector<TabStop>& stops, int32_t width);

}  // namespace vesk
