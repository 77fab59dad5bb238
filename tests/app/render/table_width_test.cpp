#include <gtest/gtest.h>

#include "app/render/table.hpp"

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
