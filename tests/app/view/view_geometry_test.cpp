#include <gtest/gtest.h>

#include "app/view/view_draw.hpp"

namespace vesk {
namespace {

TEST(ViewGeometry, CodeLabelIsTheFirstWordUpperCased) {
  EXPECT_EQ(code_label("toml linenos"), "TOML");
  EXPECT_EQ(code_label(""), "");
  EXPECT_EQ(code_label("   "), "");
  EXPECT_EQ(code_label("stra\xC3\x9F" "e"), "STRASSE");  // full case mapping
}

TEST(ViewGeometry, TaskBoxAndCheckMark) {
  const auto [ox, oy] = task_box_origin(GdkRectangle{100, 40, 9, 25});
  EXPECT_FLOAT_EQ(ox, 101);
  EXPECT_FLOAT_EQ(oy, 47);
  const auto pts = check_mark_points(10, 20);
  EXPECT_FLOAT_EQ(pts[1][0], 15.59f);
  EXPECT_FLOAT_EQ(pts[2][1], 24.03f);
}

TEST(ViewGeometry, EditFrameSpansTheColumn) {
  const auto r = edit_frame_rects({200, 100, 2, 20}, {300, 160, 2, 20}, {0, 0, 980, 800}, 143);
  EXPECT_EQ(r[0], (RectF{135, 94, 710, 92}));   // x1 = 980 - 143 + 8
  EXPECT_EQ(r[2], (RectF{135, 185, 710, 1}));   // bottom border
  EXPECT_EQ(r[4], (RectF{844, 94, 1, 92}));     // right border
  // A narrow view never puts the right edge left of the margin.
  EXPECT_FLOAT_EQ(edit_frame_rects({0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 100, 50}, 143)[0].w, 8);
}

TEST(ViewGeometry, CodeBoxInsideACalloutClearsItsBar) {
  const GdkRectangle vis{0, 0, 980, 800};
  EXPECT_EQ(box_x_range(vis, 143, false), (std::pair<float, float>{143, 837}));
  // Inside: from the callout's text margin to 16 px before its right one.
  EXPECT_EQ(box_x_range(vis, 143, true), (std::pair<float, float>{161, 821}));
  // A view narrower than its margins still gets a box of one pixel.
  EXPECT_EQ(box_x_range({0, 0, 100, 50}, 143, true), (std::pair<float, float>{161, 162}));
  // Inside a list item: from the item's text; inside a callout the item's
  // indent already holds the callout's inset.
  EXPECT_EQ(box_x_range(vis, 143, false, 30), (std::pair<float, float>{173, 837}));
  EXPECT_EQ(box_x_range(vis, 143, true, 48), (std::pair<float, float>{191, 821}));
  EXPECT_EQ(box_x_range({0, 0, 100, 50}, 143, false, 30), (std::pair<float, float>{173, 174}));
}

TEST(ViewGeometry, FocusDimming) {
  const GdkRectangle vis{0, 100, 800, 600};
  auto all = focus_dim_rects(vis, std::nullopt);
  EXPECT_EQ(all[0], (RectF{0, 100, 800, 600}));
  EXPECT_FALSE(all[1]);
  auto around = focus_dim_rects(vis, std::make_pair(300.0f, 400.0f));
  EXPECT_EQ(around[0], (RectF{0, 100, 800, 194}));
  EXPECT_EQ(around[1], (RectF{0, 406, 800, 294}));
  auto top = focus_dim_rects(vis, std::make_pair(100.0f, 200.0f));
  EXPECT_FALSE(top[0]);
}

}  // namespace
}  // namespace vesk
