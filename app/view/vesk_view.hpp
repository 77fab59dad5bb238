// app/view: the text view that draws what tags cannot (rules, table grids,
// callout bars). May use app/render and below.
//
// The note view: a GtkTextView subclass that keeps the rendered note's regions
// (as offsets, then as text marks once the text changes) and draws block
// decorations under the text.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/gobj.hpp"
#include "app/render/rendered_doc.hpp"
#include "app/style/tag_colours.hpp"

G_BEGIN_DECLS
#define VESK_TYPE_VIEW (vesk_view_get_type())
G_DECLARE_FINAL_TYPE(VeskView, vesk_view, VESK, VIEW, GtkTextView)
G_END_DECLS

namespace vesk {

using MarkRef = Ref<GtkTextMark>;

// A place of a rendered region: a character offset that follows the text as
// it changes, as a text mark of the same gravity would (see install_regions).
struct RegionPoint {
  std::int32_t offset = 0;
  bool left_gravity = true;
};

// The view's form of a Decoration.
struct ViewDecoration {
  std::vector<RegionPoint> line_starts;  // left gravity: the start of each table row
  DecorationKind kind;
  RegionPoint start;  // left gravity
  RegionPoint end;    // right gravity
  std::int32_t indent = 0;  // the box's, right of the margin (Decoration::indent)
};

// The region edited in place. Mode 1: one block (frame and bar drawn);
// mode 0: the whole file or note source.
struct EditRange {
  MarkRef start;
  MarkRef end;
  std::uint8_t mode = 1;
};

// The buffer the regions are places of, and the handlers that move them
// with its text.
struct RegionWatch {
  Ref<GtkTextBuffer> buffer;
  std::vector<gulong> handlers;
  // The last offset of a region: a change past it (text going in at the
  // end of a note still loading) moves none of them.
  std::int32_t end = 0;
  // A deletion announced and not yet done (a guard may still refuse it).
  std::optional<std::pair<std::int32_t, std::int32_t>> deleting;
};

struct VeskViewPrivate {
  std::vector<ViewDecoration> decorations;
  std::vector<std::pair<RegionPoint, RegionPoint>> blocks;
  std::vector<std::pair<RegionPoint, bool>> tasks;
  std::optional<RegionWatch> watch;
  std::optional<EditRange> edit;
  ViewPalette palette;
  std::optional<std::size_t> selected;
  std::optional<std::pair<MarkRef, MarkRef>> highlight;
  std::int32_t left_margin = 0;
  bool focus_mode = false;
  bool line_numbers = false;
  // Called when a new width is about to be laid out, while the lines still
  // have their old heights: the window takes the reader's place then.
  std::function<void()> width_will_change;
  // The width of the last allocation: GTK stores the new one before it calls
  // size_allocate, so the widget's own width can't tell a change.
  int allocated_width = 0;
};

VeskView* new_vesk_view();
VeskViewPrivate& view_private(VeskView* view);

// Takes the regions of a rendering of the view's buffer. They are offsets
// moved by each change of its text, never text marks: a long note has
// hundreds of thousands, and GTK would make each a mark object and walk
// them all for every frame drawn at the note's end.
void install_regions(VeskView* view, const std::vector<Decoration>& decorations,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& blocks,
                     const std::vector<std::pair<std::int32_t, bool>>& tasks);
// Adds boxes and task boxes of text just put in after all the others (a
// long note loading): they are drawn before the note is all in.
void append_regions(VeskView* view, std::span<const Decoration> decorations,
                    std::span<const std::pair<std::int32_t, bool>> tasks);
GtkTextIter point_iter(VeskView* view, const RegionPoint& point);
std::int32_t point_offset(VeskView* view, const RegionPoint& point);
std::optional<std::pair<GtkTextIter, GtkTextIter>> block_iters(VeskView* view, std::size_t index);
void select_block(VeskView* view, std::size_t index);
// The first block holding `offset`; blocks that rendered nothing hold no offset.
std::optional<std::size_t> block_at_offset(VeskView* view, std::int32_t offset);
bool block_is_empty(const std::pair<RegionPoint, RegionPoint>& block);
// Top and bottom of the text of the iterator's line, its spacing above and
// below left out. Read from the line heights GTK keeps: asking for a location
// while drawing builds line layouts out of turn, and GTK 4.8 then lays later
// lines out with a stale style.
std::pair<int, int> line_text_span(VeskView* view, const GtkTextIter& iter);
std::optional<std::pair<float, float>> block_y_range(VeskView* view, const RegionPoint& start, const RegionPoint& end);
std::optional<std::size_t> next_visible_block(VeskView* view, bool forward, std::size_t from);
std::string block_position_text(VeskView* view, std::size_t index);
// Moves (or creates) the buffer's "vesk-scroll" mark; returns a new reference.
MarkRef set_scroll_mark(GtkTextBuffer* buffer, const GtkTextIter* iter);

// Whether `iter` carries the buffer's tag named `name` (absent tag: no).
bool iter_has_tag(const GtkTextIter* iter, const char* name);

}  // namespace vesk
