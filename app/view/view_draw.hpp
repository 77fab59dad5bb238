// Painting the note view's layers: decorations, the edit frame, task boxes,
// line numbers, the current-block bar and focus dimming.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

G_BEGIN_DECLS
typedef struct _VeskView VeskView;
G_END_DECLS

namespace vesk {

void draw_view_layer(VeskView* view, GtkTextViewLayer layer, GtkSnapshot* snapshot);

// The geometry the drawing uses, kept pure so that it can be checked without a display.
struct RectF {
  float x, y, w, h;
  bool operator==(const RectF&) const = default;
};

// First word of a code block's info string, upper-cased; empty without a word.
std::string code_label(std::string_view info);
// Top-left corner of a 13-pixel task box for a character at `location`.
std::array<float, 2> task_box_origin(const GdkRectangle& location);
// The check mark's three points for a box at (ox, oy).
std::array<std::array<float, 2>, 3> check_mark_points(float ox, float oy);
// Fill and four borders of the edit frame.
std::array<RectF, 5> edit_frame_rects(const GdkRectangle& start, const GdkRectangle& end,
                                      const GdkRectangle& visible, int left_margin);
// Where a box's text sits inside a callout: the callout's left text margin
// and its right one (the margins of "callout" less the reading margin).
inline constexpr float CALLOUT_INSET = 18;
inline constexpr float CALLOUT_RIGHT_INSET = 16;
// Left and right edge of a code block's or callout's box; a code block inside
// a callout is boxed inside the callout's text column, and a box inside a
// list item starts at the item's text, `indent` pixels right of the margin.
std::pair<float, float> box_x_range(const GdkRectangle& visible, int left_margin, bool in_callout, int indent = 0);
// The dimmed rectangles of focus mode around a block at (y0, y1); none → all.
std::array<std::optional<RectF>, 2> focus_dim_rects(const GdkRectangle& visible,
                                                    std::optional<std::pair<float, float>> block);

}  // namespace vesk
