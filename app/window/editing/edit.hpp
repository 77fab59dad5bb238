// app/window/editing: changing the note in place. Edits, edit keys, guards,
// refusals, applying changed source, ticking tasks, block selection, wikilink
// completion and its fuzzy matching. May use app/window/settings,
// app/window/document and below.
//
// In-place editing: one editable region in the view's buffer, bounded by the
// buffer marks EDIT_START_MARK and EDIT_END_MARK, while the rest stays
// read-only. A block edit swaps a rendered block for its source; a whole-note
// edit puts the note's source into a fresh buffer; a code file is edited whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/window_state.hpp"

namespace vesk {

// How a starting edit places the caret.
struct CaretPlacement {
  enum class Mode : std::uint8_t { AtEnd = 0, AtByte = 1, AtLine = 2 };
  Mode mode = Mode::AtEnd;
  std::uint64_t value = 0;  // AtByte: byte in the region text; AtLine: 1-based source line

  static CaretPlacement at_end() { return {}; }
  static CaretPlacement at_byte(std::uint64_t b) { return {Mode::AtByte, b}; }
  static CaretPlacement at_line(std::uint64_t l) { return {Mode::AtLine, l}; }
};

void edit_document(WindowState& w, CaretPlacement placement);
// Starts the edit that goes with opening a new file.
void start_open_edit(WindowState& w, const OpenEdit& request);
void edit_block(WindowState& w, std::size_t index, CaretPlacement placement);
void begin_block_edit(WindowState& w, std::int32_t region_start, std::int32_t region_end,
                      std::string initial_text, std::size_t source_start, std::size_t source_end,
                      std::string trailer, EditOrigin origin, std::optional<std::size_t> caret_byte);
void edit_note_source(WindowState& w);
void edit_current_block(WindowState& w);
void edit_from_request(WindowState& w, std::optional<std::uint64_t> line);
void edit_at_offset(WindowState& w, std::int32_t offset);
void begin_editing_at(WindowState& w, GtkTextMark* start, GtkTextMark* end, std::int32_t caret,
                      std::uint8_t range_mode, bool scroll, double yalign);
// The editable region as char offsets; none while nothing is edited or the
// program itself is changing the buffer.
std::optional<std::pair<std::int32_t, std::int32_t>> edit_region(WindowState& w, GtkTextBuffer* buffer);

// The view's buffer changed: a live edit is restyled, saved a moment later,
// and offered link completions.
void on_buffer_changed(WindowState& w);

// Takes the live edit out of the buffer (EndedEdit: window_state.hpp).
std::optional<EndedEdit> end_edit(WindowState& w);
std::optional<std::size_t> commit_edit(WindowState& w);
void leave_editing(WindowState& w);
// A click outside the edited region: commit, then edit the clicked block at
// the clicked character.
void move_edit_to_click(WindowState& w, std::size_t block, std::int32_t offset);

std::vector<GtkTextTag*> tags_at_offset(WindowState& w, GtkTextBuffer* buffer, std::int32_t offset,
                                        const std::vector<std::string_view>& names);

// The block's source as an edit shows it, and the buffer character `click`
// of the rendered block mapped into it.
std::string block_source_text(WindowState& w, std::size_t block);
std::size_t rendered_to_source_offset(WindowState& w, std::size_t block, std::int32_t click);

}  // namespace vesk
