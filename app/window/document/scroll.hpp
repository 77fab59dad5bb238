// Keeping the reader's place across re-renders, scrolling once the view is
// laid out, and the crossfade between two documents.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window/window_state.hpp"

namespace vesk {

struct ReadingAnchor {
  std::uint64_t source = 0;  // block source start (notes) or line start
  bool visible = false;
  std::int32_t dy = 0;  // anchor y minus the visible top
  std::int32_t height = 0;
};

ReadingAnchor scroll_anchor(WindowState& w);
// The block a live hold keeps at the top of a note, as an anchor; none when
// no such hold runs.
std::optional<ReadingAnchor> held_place(WindowState& w);
void restore_location(WindowState& w, const ReadingAnchor& anchor);
// The second half of restore_location, for a document just rendered
// (`patched`: the view kept its buffer); `select` moves the block cursor to
// the anchor's block.
void return_to_anchor(WindowState& w, const ReadingAnchor& anchor, bool patched, bool select);
void scroll_to_mark_when_mapped(WindowState& w, GtkTextMark* mark, bool use_align, double yalign);
void request_layout(WindowState& w);
// Has the view measure its visible lines now, after the program changed them.
void measure_visible_lines(WindowState& w);
// Holds the mark's character (or, with `line_top`, its line's top) at screen
// height y (relative to the visible top) until the layout settles.
void hold_scroll(WindowState& w, GtkTextMark* mark, std::int32_t y, bool line_top);
void set_pending_scroll(WindowState& w, GtkTextMark* mark, std::int32_t y);
// The same, once the view is mapped and laid out.
void hold_scroll_when_mapped(WindowState& w, GtkTextMark* mark, std::int32_t y, bool line_top);
// Holds the block at the top of a note where it is (before a width change).
void hold_reading_place(WindowState& w);
// The reader scrolled: a held spot lets go.
void end_scroll_hold(WindowState& w);
void snapshot_transition(WindowState& w);
void pin_horizontal_scroll(WindowState& w, GtkAdjustment* adjustment);

// Vertical alignment that puts an anchor back at its screen height.
double anchor_yalign(const ReadingAnchor& anchor, std::int32_t visible_height);

}  // namespace vesk
