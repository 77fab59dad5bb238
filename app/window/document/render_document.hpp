// Turning the window's document into the view's buffer, and keeping the
// reading column right for the view's width and the text size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/window/document/scroll.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// True when the view's buffer was patched in place, false when a new buffer
// was put into the view or a long note is loading. A long note goes in a
// piece at a time from idle callbacks, so that the window and the service
// answer meanwhile; `doc.loading` is set until it is all in. Shown afresh,
// its first screen goes in at once; rendered again (changed, read again, for
// another width), the view keeps showing it as it was until the new
// rendering is all in (`loading_in_place`), then takes the differences and
// returns the reader to their place. Until then the window's rendered
// records are those of what is shown: an action that needs the document's
// blocks waits with `when_loaded`.
bool render_document(WindowState& w);
bool loading_in_place(const WindowState& w);
// return_to_anchor once the note rendered again is all in; at once when
// nothing is loading in place.
void return_when_loaded(WindowState& w, const ReadingAnchor& anchor, bool patched, bool select);
// Runs `action` now, or, while a long note is loading or something already
// waits for it, once all of it is in: the pieces keep going meanwhile, the
// status line says so, and what waits runs in the order it came.
void when_loaded(WindowState& w, std::function<void(WindowState&)> action);
// True while an action given now would wait.
bool waits_for_load(const WindowState& w);
// Where `target` is reached once the note has loaded (at once when none is loading).
void jump_when_loaded(WindowState& w, const JumpTarget& target);

// Notes longer than `above` bytes load a piece at a time, each piece taking
// about `slice_us`; those longer than `aside_above` are parsed on a thread of
// their own first, the view showing an empty page meanwhile. Answers the
// settings before. For tests and benchmarks.
struct PieceLoading {
  std::size_t above = 0;
  std::int64_t slice_us = 0;
  std::size_t aside_above = SIZE_MAX;
};
PieceLoading set_piece_loading(PieceLoading settings);
GtkTextBuffer* new_edit_buffer(WindowState& w);
// True when some table must be laid out again for this width.
bool layout_margins(WindowState& w, std::int32_t width);
void set_text_size(WindowState& w, std::uint32_t percent);
void on_page_width_changed(WindowState& w, GtkAdjustment* adjustment);
void schedule_rehighlight(WindowState& w);
void highlight_code_file(WindowState& w);
// The view's page width, 980 when unknown.
std::int32_t page_width(WindowState& w);

// Restyles the window's edit region; nothing without an active edit.
void restyle_edit_region(WindowState& w);

}  // namespace vesk
