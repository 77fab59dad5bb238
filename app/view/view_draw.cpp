/*
 * Paints what text tags can't: boxes, table rules, task boxes, line numbers, the edit frame, the
 * selection bar and the focus dimming. draw_view_layer is the entry, called for each layer of a
 * frame; it reads the view's record without changing it and passes the visible rectangle to the
 * painters. Later painters cover earlier ones, so their order is part of the result. The functions
 * after the unnamed namespace work out labels and rectangles from plain values, with no widget
 * needed. Much of the code avoids asking GTK for the geometry of lines off screen.
 */
#include "app/view/view_draw.hpp"

#include <algorithm>

#include "app/gobj.hpp"
#include "app/view/vesk_view.hpp"

namespace vesk {

namespace {

// The rectangle is in buffer coordinates, as are the line positions GTK returns, so the two are
// compared without conversion.
GdkRectangle visible_rect(GtkTextView* tv) {
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(tv, &vis);
  return vis;
}

GtkTextIter iter_at(GtkTextMark* mark) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(gtk_text_mark_get_buffer(mark), &it, mark);
  return it;
}

// The text of the mark's line as a rectangle of no width; see line_text_span.
GdkRectangle line_text_rect(GtkTextView* tv, GtkTextMark* mark) {
  const auto [top, bottom] = line_text_span(VESK_VIEW(tv), iter_at(mark));
  return {0, top, 0, bottom - top};
}

// The character offsets of the lines on screen, widened by a margin for
// what is drawn a little above or below its text (a box's padding).
// Everything drawn for text outside them is off screen: telling that from
// offsets spares a line-geometry query for each block of a long note on
// every frame. Read from the line heights GTK keeps, like line_text_span.
std::pair<int, int> offsets_on_screen(GtkTextView* tv, const GdkRectangle& vis) {
  // Has to stay larger than the padding painted around text, such as the 10 pixels in draw_box.
  // Otherwise a box would vanish while its edge still shows.
  constexpr int MARGIN = 64;
  GtkTextIter top, bottom;
  gtk_text_view_get_line_at_y(tv, &top, vis.y - MARGIN, nullptr);
  gtk_text_view_get_line_at_y(tv, &bottom, vis.y + vis.height + MARGIN, nullptr);
  // The lookup gives the start of the bottom line; going to its end takes in regions that begin
  // further along it. An iterator already at a line end must stay, or it would jump to the next
  // line's.
  if (!gtk_text_iter_ends_line(&bottom)) gtk_text_iter_forward_to_line_end(&bottom);
  return {gtk_text_iter_get_offset(&top), gtk_text_iter_get_offset(&bottom)};
}

// Tests the text alone, without the spacing around it, and counts touching the edge as on screen.
// line_shows below takes the whole line instead.
bool on_screen(GtkTextView* tv, const GtkTextIter& it, const GdkRectangle& vis) {
  const auto [top, bottom] = line_text_span(VESK_VIEW(tv), it);
  return top <= vis.y + vis.height && bottom >= vis.y;
}

// Whether any of the iterator's line, the space above and below its text
// included, is in the visible rectangle.
bool line_shows(GtkTextView* tv, const GtkTextIter& it, const GdkRectangle& vis) {
  int y = 0, h = 0;
  gtk_text_view_get_line_yrange(tv, &it, &y, &h);
  // A line that ends exactly at the top edge doesn't show: with vis.y at 100, a line at 80 and 20
  // high is out, one 21 high is in.
  return y <= vis.y + vis.height && y + h > vis.y;
}

void fill(GtkSnapshot* s, const RectF& r, const GdkRGBA& colour) {
  graphene_rect_t rect;
  graphene_rect_init(&rect, r.x, r.y, r.w, r.h);
  gtk_snapshot_append_color(s, &colour, &rect);
}

// A layout is painted at the origin, so the origin is moved to (x, y) first. The save and restore
// keep that shift from reaching whatever is painted next.
void draw_layout(GtkSnapshot* s, PangoLayout* layout, float x, float y, const GdkRGBA& colour) {
  gtk_snapshot_save(s);
  graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
  gtk_snapshot_translate(s, &at);
  gtk_snapshot_append_layout(s, layout, &colour);
  gtk_snapshot_restore(s);
}

Ref<PangoLayout> layout_with_font(GtkWidget* widget, const std::string& text, const char* font) {
  // GTK hands over a new reference here, so it is adopted, not retained. Pango copies the font
  // description, which lets `desc` free its own on return.
  auto layout = Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(widget, text.c_str()));
  const Owned<PangoFontDescription, pango_font_description_free> desc(pango_font_description_from_string(font));
  pango_layout_set_font_description(layout.get(), desc.get());
  return layout;
}

// Both ends are inclusive, so merely touching counts. With an edit from 20 to 30, a box from 10 to
// 20 overlaps and one from 10 to 19 doesn't. Without an edit nothing overlaps.
bool overlaps_edit(GtkTextView* tv, const VeskViewPrivate& p, const RegionPoint& start, const RegionPoint& end) {
  if (!p.edit) return false;
  GtkTextIter ds = point_iter(VESK_VIEW(tv), start), de = point_iter(VESK_VIEW(tv), end);
  GtkTextIter es = iter_at(p.edit->start.get()), ee = iter_at(p.edit->end.get());
  return gtk_text_iter_get_offset(&ds) <= gtk_text_iter_get_offset(&ee) &&
         gtk_text_iter_get_offset(&de) >= gtk_text_iter_get_offset(&es);
}

void draw_selection_highlight(GtkTextView* tv, const VeskViewPrivate& p, GtkSnapshot* s, const GdkRectangle& vis) {
  if (!p.highlight) return;
  const GdkRectangle a = line_text_rect(tv, p.highlight->first.get());
  const GdkRectangle b = line_text_rect(tv, p.highlight->second.get());
  const float lm = static_cast<float>(p.left_margin);
  // With a width of 800 and a margin of 60 the band runs from 52 to 748. The lower limit `lm`
  // keeps it 8 pixels wide when the view is narrower than its margins.
  const float x1 = std::max(static_cast<float>(vis.width) - lm + 8, lm);
  const float y0 = static_cast<float>(a.y) - 6, y1 = static_cast<float>(b.y + b.height) + 6;
  fill(s, {lm - 8, y0, x1 - (lm - 8), y1 - y0}, p.palette.selection);
}

void draw_table(GtkTextView* tv, const ViewDecoration& d, std::uint32_t width, const VeskViewPrivate& p,
                GtkSnapshot* s, const GdkRectangle& vis) {
  if (d.line_starts.size() < 2) return;
  GdkRGBA faint = p.palette.rule;
  faint.alpha *= 0.55f;
  // Each rule lies on the top edge of a row and parts it from the one before, so row 0 has none
  // and a table of one row draws nothing. The rule under the first row has the full colour, the
  // others 55% of its opacity.
  for (std::size_t i = 1; i < d.line_starts.size(); ++i) {
    GtkTextIter it = point_iter(VESK_VIEW(tv), d.line_starts[i]);
    if (iter_has_tag(&it, "hidden")) continue;  // a folded callout's table: no line, no place
    int y = 0, h = 0;
    gtk_text_view_get_line_yrange(tv, &it, &y, &h);
    // This test uses the stored line heights and comes before the location query, which would
    // build a layout for a row off screen.
    if (y < vis.y || y > vis.y + vis.height) continue;
    GdkRectangle loc;
    gtk_text_view_get_iter_location(tv, &it, &loc);
    fill(s, {static_cast<float>(loc.x), static_cast<float>(y), static_cast<float>(width), 1},
         i == 1 ? p.palette.rule : faint);
  }
}

const GdkRGBA& callout_colour(const ViewPalette& palette, std::string_view name) {
  // Entries without a name are skipped, so an empty or unknown `name` ends up with the accent
  // colour. The result refers into the palette and lives no longer than it does.
  for (const auto& [n, colour] : palette.callout_colours)
    if (!n.empty() && n == name) return colour;
  return palette.accent;
}

// A code block inside a callout is boxed inside the callout's text column,
// clear of its bar; the inset matches the margins of the text inside.
void draw_box(GtkTextView* tv, const ViewDecoration& d, bool in_callout, const VeskViewPrivate& p, GtkSnapshot* s,
              const GdkRectangle& vis) {
  auto range = block_y_range(VESK_VIEW(tv), d.start, d.end);
  if (!range) return;
  // Pads the text by 10 pixels above and below. The box is then tested against the screen again,
  // since the offsets that let it through were widened by a margin.
  const float y0 = range->first - 10, y1 = range->second + 10;
  if (y0 > static_cast<float>(vis.y + vis.height) || y1 < static_cast<float>(vis.y)) return;
  const auto [left, right] = box_x_range(vis, p.left_margin, in_callout, d.indent);
  fill(s, {left, y0, right - left, y1 - y0}, p.palette.surface);
  if (const auto* code = std::get_if<DecorationKind::CodeBlock>(&d.kind.value)) {
    const std::string label = code_label(code->info);
    if (label.empty()) return;
    const Ref<PangoLayout> layout = layout_with_font(GTK_WIDGET(tv), label, "monospace 7.5");
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &h);
    // Sets the label against the right edge, 12 pixels in: a label 30 wide in a box ending at 740
    // starts at 698.
    draw_layout(s, layout.get(), right - static_cast<float>(w) - 12, y0 + 7, p.palette.text_faint);
  } else if (const auto* callout = std::get_if<DecorationKind::Callout>(&d.kind.value)) {
    // The bar goes on after the box fill, over its left edge; painted earlier it would be covered.
    fill(s, {left, y0, 2, y1 - y0}, callout_colour(p.palette, callout->colour));
  }
}

void draw_edit_frame(GtkTextView* tv, const VeskViewPrivate& p, GtkSnapshot* s, const GdkRectangle& vis) {
  if (!p.edit || p.edit->mode != 1) return;
  const GdkRectangle a = line_text_rect(tv, p.edit->start.get());
  const GdkRectangle b = line_text_rect(tv, p.edit->end.get());
  const auto rects = edit_frame_rects(a, b, vis, p.left_margin);
  fill(s, rects[0], p.palette.surface);
  // The first rectangle is the background and the rest are its edges, so the background has to be
  // filled before this loop.
  for (std::size_t i = 1; i < rects.size(); ++i) fill(s, rects[i], p.palette.rule);

  GtkTextIter es = iter_at(p.edit->start.get()), ee = iter_at(p.edit->end.get());
  // The prompt appears only while the edited range is empty, that is, while both marks are at one
  // place. The on_screen test guards the location query that follows.
  if (gtk_text_iter_get_offset(&es) != gtk_text_iter_get_offset(&ee) || !on_screen(tv, es, vis)) return;
  GdkRectangle caret;
  gtk_text_view_get_iter_location(tv, &es, &caret);
  const auto layout = Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(GTK_WIDGET(tv), "Start writing\u2026"));
  const PangoFontDescription* base = pango_context_get_font_description(gtk_widget_get_pango_context(GTK_WIDGET(tv)));
  // The context owns its description, so the italic style is set on a copy. With no description
  // there, an empty one takes its place.
  const Owned<PangoFontDescription, pango_font_description_free> desc(base ? pango_font_description_copy(base)
                                                                           : pango_font_description_new());
  pango_font_description_set_style(desc.get(), PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout.get(), desc.get());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout.get(), &w, &h);
  // Centres the prompt on the caret: a caret 20 high and a text 16 high put it 2 pixels down.
  draw_layout(s, layout.get(), static_cast<float>(caret.x),
              static_cast<float>(caret.y) + static_cast<float>(caret.height - h) * 0.5f,
              p.palette.text_faint);
}

void stroke_check(GtkSnapshot* s, float ox, float oy, const GdkRGBA& colour) {
  const auto pts = check_mark_points(ox, oy);
  graphene_rect_t bounds;
  // Cairo output is clipped to these bounds: the 13-pixel box with 2 pixels spare on each side,
  // room for the round caps of the stroke.
  graphene_rect_init(&bounds, ox - 2, oy - 2, 17, 17);
  cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
  gdk_cairo_set_source_rgba(cr, &colour);
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, pts[0][0], pts[0][1]);
  cairo_line_to(cr, pts[1][0], pts[1][1]);
  cairo_line_to(cr, pts[2][0], pts[2][1]);
  cairo_stroke(cr);
  // Releasing the context finishes the drawing, and the caller of gtk_snapshot_append_cairo has to
  // do it.
  cairo_destroy(cr);
}

void draw_tasks(GtkTextView* tv, const VeskViewPrivate& p, GtkSnapshot* s, const GdkRectangle& vis,
                std::pair<int, int> shown) {
  // The edited range is read once before the loop, as it is the same for each task. Boxes inside
  // it are left out, its two ends included.
  std::optional<std::pair<int, int>> edit;
  if (p.edit) {
    GtkTextIter es = iter_at(p.edit->start.get()), ee = iter_at(p.edit->end.get());
    edit = std::make_pair(gtk_text_iter_get_offset(&es), gtk_text_iter_get_offset(&ee));
  }
  for (const auto& [mark, ticked] : p.tasks) {
    const int offset = point_offset(VESK_VIEW(tv), mark);
    // Stopping here relies on install_regions and append_regions being given the tasks in text
    // order; one out of order could hide those after it.
    if (offset > shown.second) break;  // in the order of the text
    if (offset < shown.first) continue;
    GtkTextIter it = point_iter(VESK_VIEW(tv), mark);
    if (iter_has_tag(&it, "hidden")) continue;
    if (edit && edit->first <= offset && offset <= edit->second) continue;
    // The tests go from cheap to dear: offsets, tags, stored line heights, and only then the exact
    // location. The last check below is still needed, because a wrapped line may be on screen
    // while the row with the box is not.
    if (!on_screen(tv, it, vis)) continue;
    GdkRectangle l;
    gtk_text_view_get_iter_location(tv, &it, &l);
    if (l.y > vis.y + vis.height || l.y + l.height < vis.y) continue;
    const auto [ox, oy] = task_box_origin(l);
    if (ticked) {
      fill(s, {ox, oy, 13, 13}, p.palette.accent);
      stroke_check(s, ox, oy, p.palette.bg);
    } else {
      // Four strips make the open box: each is 13 long and 1.5 thick, and the far ones start at
      // 11.5 so that they end at 13.
      fill(s, {ox, oy, 13, 1.5f}, p.palette.text_dim);
      fill(s, {ox, oy + 11.5f, 13, 1.5f}, p.palette.text_dim);
      fill(s, {ox, oy, 1.5f, 13}, p.palette.text_dim);
      fill(s, {ox + 11.5f, oy, 1.5f, 13}, p.palette.text_dim);
    }
  }
}

void draw_line_numbers(GtkTextView* tv, const VeskViewPrivate& p, GtkSnapshot* s, const GdkRectangle& vis) {
  if (!p.line_numbers) return;
  GtkTextIter it;
  // Begins at the line that holds the top edge, even if only its lower part shows, and goes down
  // until a line starts below the view.
  gtk_text_view_get_line_at_y(tv, &it, vis.y, nullptr);
  while (true) {
    int y = 0, h = 0;
    gtk_text_view_get_line_yrange(tv, &it, &y, &h);
    if (y > vis.y + vis.height) break;
    const Ref<PangoLayout> layout =
        layout_with_font(GTK_WIDGET(tv), std::to_string(gtk_text_iter_get_line(&it) + 1), "monospace 9");
    int w = 0, lh = 0;
    pango_layout_get_pixel_size(layout.get(), &w, &lh);
    // Aligns the numbers to the right, 44 pixels from the left edge: one 14 wide starts at 30. The
    // height is that of the whole line, so a wrapped line has its number halfway down.
    draw_layout(s, layout.get(), static_cast<float>(vis.x + 44 - w),
                static_cast<float>(y) + static_cast<float>(h - lh) * 0.5f, p.palette.text_faint);
    // Ends the loop for a note shorter than the view, where no line ever passes the bottom edge.
    if (!gtk_text_iter_forward_line(&it)) break;
  }
}

void draw_block_bar(GtkTextView* tv, const VeskViewPrivate& p, GtkSnapshot* s, const GdkRectangle& vis) {
  // The bar marks the block that keys act on, so it needs the focus. It gives way to the focus
  // dimming and to an edit of the whole source (mode 0).
  if (!gtk_widget_has_focus(GTK_WIDGET(tv)) || p.focus_mode) return;
  if (p.edit && p.edit->mode != 1) return;
  // The index is checked against the list on every draw, as the selection is stored apart from the
  // blocks.
  if (!p.selected || *p.selected >= p.blocks.size()) return;
  const auto& [start, end] = p.blocks[*p.selected];
  auto range = block_y_range(VESK_VIEW(tv), start, end);
  if (!range) return;
  // The block's x matters only for a line that begins left of the margin (a
  // wide table); it is asked of GTK only for a line on screen: the block's
  // first, or, once that has scrolled off, the line at the top. That line is
  // on screen though the top falls in the space below its text (between two
  // rows of a table): GTK has laid out every line that shows, spacing and all.
  int start_x = p.left_margin;
  GtkTextIter it = point_iter(VESK_VIEW(tv), start), top;
  gtk_text_view_get_line_at_y(tv, &top, vis.y, nullptr);
  // The top line takes over only if the block starts above it and still reaches it; otherwise the
  // block's own first line is kept.
  if (gtk_text_iter_compare(&top, &it) > 0 && gtk_text_iter_get_offset(&top) <= point_offset(VESK_VIEW(tv), end))
    it = top;
  if (line_shows(tv, it, vis)) {
    GdkRectangle l;
    gtk_text_view_get_iter_location(tv, &it, &l);
    start_x = l.x;
  }
  // Sits 18 pixels left of the margin or of the text, whichever is further left: with a margin of
  // 60 and a line starting at 40, x is 22. The bar is 3 pixels shorter at each end but at least 4
  // high.
  const float x = static_cast<float>(std::min(p.left_margin, start_x)) - 18;
  fill(s, {x, range->first + 3, 2, std::max(range->second - range->first - 6, 4.0f)}, p.palette.accent);
}

void draw_focus_dim(GtkTextView* tv, const VeskViewPrivate& p, GtkSnapshot* s, const GdkRectangle& vis) {
  if (!p.focus_mode) return;
  GdkRGBA dim = p.palette.bg;
  dim.alpha = 0.74f;
  // Stays unset when nothing is selected or the block has no height, and focus_dim_rects then dims
  // the whole view.
  std::optional<std::pair<float, float>> block;
  if (p.selected && *p.selected < p.blocks.size())
    block = block_y_range(VESK_VIEW(tv), p.blocks[*p.selected].first, p.blocks[*p.selected].second);
  for (const auto& r : focus_dim_rects(vis, block))
    if (r) fill(s, *r, dim);
}

}  // namespace

// Takes the first word of a code block's info string in upper case: "  cpp title=x" gives "CPP". A
// blank string gives an empty label, for which draw_box paints none.
std::string code_label(std::string_view info) {
  const auto begin = info.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string_view::npos) return {};
  const auto end = info.find_first_of(" \t\n\r\f\v", begin);
  const std::string word(info.substr(begin, end == std::string_view::npos ? end : end - begin));
  std::string out = take_chars(g_utf8_strup(word.c_str(), static_cast<gssize>(word.size())));
  return out;
}

std::array<float, 2> task_box_origin(const GdkRectangle& l) {
  // Centres the 13-pixel box on the character's height, then moves it 1 pixel right and down. For
  // x 60, y 100 and height 21 the origin is (61, 105).
  return {static_cast<float>(l.x) + 1, static_cast<float>(l.y) + static_cast<float>(l.height - 13) * 0.5f + 1};
}

std::array<std::array<float, 2>, 3> check_mark_points(float ox, float oy) {
  // Left end, low corner and right tip, in the order stroke_check joins them. They are measured
  // from the corner of the 13-pixel box and have to stay within its bounds there.
  return {{{ox + 3.12f, oy + 6.76f}, {ox + 5.59f, oy + 9.23f}, {ox + 10.14f, oy + 4.03f}}};
}

// Returns the background first, then the top, bottom, left and right edges; draw_edit_frame relies
// on the background being at index 0. With a margin of 60, a width of 800, and text from y 100 to
// 160, the frame spans x 52 to 748 and y 94 to 166.
std::array<RectF, 5> edit_frame_rects(const GdkRectangle& a, const GdkRectangle& b, const GdkRectangle& vis,
                                      int left_margin) {
  const float lm = static_cast<float>(left_margin);
  const float x0 = lm - 8;
  // The lower limit keeps the frame 8 pixels wide in a view narrower than its margins, so no width
  // turns negative.
  const float x1 = std::max(static_cast<float>(vis.width) - lm + 8, lm);
  const float top = static_cast<float>(a.y) - 6;
  const float bottom = static_cast<float>(b.y + b.height) + 6;
  const float w = x1 - x0, h = bottom - top;
  return {RectF{x0, top, w, h}, RectF{x0, top, w, 1}, RectF{x0, bottom - 1, w, 1}, RectF{x0, top, 1, h},
          RectF{x1 - 1, top, 1, h}};
}

std::pair<float, float> box_x_range(const GdkRectangle& vis, int left_margin, bool in_callout, int indent) {
  const float lm = static_cast<float>(left_margin);
  const float right = std::max(static_cast<float>(vis.width) - lm, lm + 1);
  // An item's indent inside a callout already holds the callout's inset.
  const float left = lm + std::max(static_cast<float>(indent), in_callout ? CALLOUT_INSET : 0.0f);
  if (!in_callout) return {left, std::max(right, left + 1)};
  // Keeps at least one pixel of width when the indent or insets use up the column.
  return {left, std::max(right - CALLOUT_RIGHT_INSET, left + 1)};
}

// Leaves a clear strip around the block, 6 pixels more on each side. For a view from 0 to 600 and
// a block from 200 to 260, the bands are 0 to 194 and 266 to 600. A side where the block reaches
// the edge gets no band.
std::array<std::optional<RectF>, 2> focus_dim_rects(const GdkRectangle& vis,
                                                    std::optional<std::pair<float, float>> block) {
  const float vy = static_cast<float>(vis.y), vw = static_cast<float>(vis.width);
  const float bottom = static_cast<float>(vis.y + vis.height);
  if (!block) return {RectF{0, vy, vw, static_cast<float>(vis.height)}, std::nullopt};
  std::array<std::optional<RectF>, 2> out;
  const auto [y0, y1] = *block;
  if (y0 - 6 > vy) out[0] = RectF{0, vy, vw, y0 - 6 - vy};
  if (bottom > y1 + 6) out[1] = RectF{0, y1 + 6, vw, bottom - y1 - 6};
  return out;
}

void draw_view_layer(VeskView* view, GtkTextViewLayer layer, GtkSnapshot* s) {
  auto* tv = GTK_TEXT_VIEW(view);
  const auto& p = view_private(view);
  const GdkRectangle vis = visible_rect(tv);
  // Dimming has to lie over the text to fade it, so it is all that is painted in this layer;
  // everything else goes below the text.
  if (layer == GTK_TEXT_VIEW_LAYER_ABOVE_TEXT) {
    draw_focus_dim(tv, p, s, vis);
    return;
  }
  draw_selection_highlight(tv, p, s, vis);
  const std::pair<int, int> shown = offsets_on_screen(tv, vis);
  int callout_end = -1;  // the end of the callouts met so far
  for (const auto& d : p.decorations) {
    const int offset = point_offset(view, d.start), end_offset = point_offset(view, d.end);
    // In the order of their starts: a callout goes in at its start, a code
    // block or table (which hold no other box) once it ends.
    if (offset > shown.second) break;
    // A code block counts as inside when it starts no later than the furthest callout end so far.
    // After a callout from 100 to 300, one at 150 is inset and one at 400 is not.
    const bool in_callout = d.kind.code_block() && offset <= callout_end;
    // The maximum matters when a shorter callout follows within a longer one: 120 to 150 inside
    // 100 to 300 must leave 300 for a code block at 200. It is updated before the skips below, so
    // a callout that is hidden or being edited still counts.
    if (d.kind.callout()) callout_end = std::max(callout_end, end_offset);
    // Skips but can't stop here: starts are in order, ends are not, and a later box may still
    // reach the screen.
    if (end_offset < shown.first) continue;
    GtkTextIter start = point_iter(view, d.start);
    if (iter_has_tag(&start, "hidden") || overlaps_edit(tv, p, d.start, d.end)) continue;
    if (const auto* table = std::get_if<DecorationKind::Table>(&d.kind.value))
      draw_table(tv, d, table->width, p, s, vis);
    else
      draw_box(tv, d, in_callout, p, s, vis);
  }
  // The frame fills its own background, so it comes after the boxes it may cover and before the
  // task boxes, numbers and bar.
  draw_edit_frame(tv, p, s, vis);
  draw_tasks(tv, p, s, vis, shown);
  draw_line_numbers(tv, p, s, vis);
  draw_block_bar(tv, p, s, vis);
}

}  // namespace vesk
