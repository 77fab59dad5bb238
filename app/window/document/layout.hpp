// The reading column's geometry for a view width and a text size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/render/table.hpp"  // table_left_margin, table_width_limit

namespace vesk {

// Text column is font_px × 40.8 wide; the margins centre it, at least 28 px.
std::int32_t reading_margin(double font_px, std::int32_t width);

struct TagMargin {
  std::string_view tag;
  std::int32_t left;
  std::optional<std::int32_t> indent;
  std::optional<std::int32_t> right;
};
std::array<TagMargin, 29> tag_margins(std::int32_t margin, double font_px);

// Tab stops of "edit" and "edit_mono", pixels.
std::array<std::int32_t, 2> edit_tab_stops(double font_px);

// Line feeds, plus one for a last line without one.
std::uint64_t count_lines(std::string_view text);

}  // namespace vesk
