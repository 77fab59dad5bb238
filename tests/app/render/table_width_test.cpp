#include <gtest/gtest.h>

#include "app/render/table.hpp"

#include <numeric>
#include <random>

namespace vesk {
namespace {

TEST(TableWidths, WorkedExample) {
  std::vector<int32_t> nat{100, 500, 400}, min{50, 80, 300};
  ASSERT_FALSE(table_fits(nat, 600));
  std::vector<int32_t> w = divide_table_widths(nat, min, 600);
  EXPECT_EQ(w, (std::vector<int32_t>{100, 227, 217}));
  EXPECT_EQ(w[0] + w[1] + w[2] + table_gaps(3), 600);
}

TEST(TableWidths, Division) {
  struct Case {
    std::vector<int32_t> nat, min;
    int32_t limit;
    std::vector<int32_t> widths;
  };
  for (const Case& c : std::vector<Case>{
           // Fits as measured.
           {{200, 200}, {10, 10}, 600, {200, 200}},
           // Room below the smallest columns: every column gets at least 36.
           {{300, 300, 300}, {20, 20, 20}, 50, {36, 36, 36}},
           {{500, 500}, {20, 20}, 128, {50, 50}},
           // A long word keeps its width up to 2/5 of the room; the widest column gives.
           {{100, 1000, 4000}, {10, 900, 10}, 1056, {100, 400, 500}},
           // Equal slack: the later column gives.
           {{1000, 1000, 300}, {10, 10, 300}, 656, {260, 100, 240}},
       }) {
    std::vector<int32_t> w =
        table_fits(c.nat, c.limit) ? c.nat : divide_table_widths(c.nat, c.min, c.limit);
    EXPECT_EQ(w, c.widths) << "limit " << c.limit;
    for (int32_t x : w) EXPECT_GE(x, 36);
  }
}

int32_t laid_out_width(const std::vector<int32_t>& w) {
  return std::accumulate(w.begin(), w.end(), 0) + table_gaps(w.size());
}

// Settled columns and long words can keep more than the room: then the widest
// columns give down to one level (their cells wrap inside words), so that the
// table never runs past the window's edge.
TEST(TableWidths, WideColumnsGiveTheRestDownToOneLevel) {
  struct Case {
    std::vector<int32_t> nat, min;
    int32_t limit;
    std::vector<int32_t> widths;
  };
  for (const Case& c : std::vector<Case>{
           // Seven columns in a 980-pixel window: a 60-character word, a long
           // sentence and five short columns settled at their natural widths.
           {{500, 900, 90, 80, 80, 70, 100}, {500, 96, 90, 80, 80, 70, 100}, 924, {240, 96, 90, 80, 80, 70, 100}},
           // Four unbreakable columns share the room evenly...
           {{300, 300, 300, 300}, {300, 300, 300, 300}, 600, {129, 129, 129, 129}},
           // ... and a pixel left over goes to the first of them.
           {{300, 300, 300, 300}, {300, 300, 300, 300}, 601, {130, 129, 129, 129}},
           // Columns kept at 2/5 of the room by their words give; a narrower one keeps its width.
           {{400, 60, 160, 160}, {400, 60, 160, 160}, 400, {86, 60, 85, 85}},
           {{2000, 150, 150}, {2000, 150, 150}, 400, {115, 115, 114}},
       }) {
    SCOPED_TRACE(c.limit);
    ASSERT_FALSE(table_fits(c.nat, c.limit));
    const std::vector<int32_t> w = divide_table_widths(c.nat, c.min, c.limit);
    EXPECT_EQ(w, c.widths);
    EXPECT_EQ(laid_out_width(w), c.limit);
  }
}

// Whatever the columns, the widths fit the limit whenever 36 pixels a column
// do, no column is narrower than 36 (unless it needs less) or wider than it
// needs, and a
// table that fits keeps its natural widths exactly.
TEST(TableWidths, AlwaysFitsAndFittingTablesStayAsTheyAre) {
  std::mt19937 random(28);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = 1 + random() % 9;
    std::vector<int32_t> nat(n), min(n);
    for (std::size_t c = 0; c < n; ++c) {
      nat[c] = static_cast<int32_t>(random() % 900);
      min[c] = static_cast<int32_t>(random() % (nat[c] + 1));
    }
    const int32_t limit = static_cast<int32_t>(100 + random() % 1200);
    SCOPED_TRACE(round);
    if (table_fits(nat, limit)) {
      EXPECT_EQ(divide_table_widths(nat, min, limit), nat);
      continue;
    }
    const std::vector<int32_t> w = divide_table_widths(nat, min, limit);
    const int32_t room = std::max<int32_t>(limit, TABLE_MIN_COLUMN * static_cast<int32_t>(n) + table_gaps(n));
    EXPECT_LE(laid_out_width(w), room);
    for (std::size_t c = 0; c < n; ++c) {
      EXPECT_GE(w[c], std::min(nat[c], TABLE_MIN_COLUMN));
      EXPECT_LE(w[c], std::max(nat[c], TABLE_MIN_COLUMN));
    }
  }
}

TEST(TableTabStops, StopsAndKey) {
  std::vector<TabStop> two = table_tab_stops({200, 200}, {ColumnAlign::None, ColumnAlign::Left});
  EXPECT_EQ(two, (std::vector<TabStop>{{ColumnAlign::Left, 228}}));
  EXPECT_EQ(table_layout_key(two, 428), "Left228|428");

  std::vector<TabStop> aligned = table_tab_stops(
      {101, 50, 40}, {ColumnAlign::Center, ColumnAlign::Right, ColumnAlign::Center});
  EXPECT_EQ(aligned, (std::vector<TabStop>{{ColumnAlign::Center, 50},
                                           {ColumnAlign::Right, 179},
                                           {ColumnAlign::Center, 227}}));
  EXPECT_EQ(table_layout_key(aligned, 275), "Center50,Right179,Center227|275");
  EXPECT_EQ(table_layout_key(table_tab_stops({}, {}), 0), "|0");
}

}  // namespace
}  // namespace vesk
