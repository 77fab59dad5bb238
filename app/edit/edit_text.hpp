// app/edit: text operations on a note's source, without a display: editing,
// list operations, merge, undo, saving. May use only src/core and markdown.
//
// Pure text decisions of in-place editing: what a block edit shows, where a
// caret lands, and how a list item is nested or outdented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vesk {

// The blanks between the line start and `pos` when only spaces and tabs lie
// there; else empty.
std::string_view carried_indent(std::string_view text, std::size_t pos);

// The trailing run of "\r" and "\n" of a text.
std::size_t trailing_breaks_start(std::string_view text);

// "\r\n" replaced by "\n".
std::string to_lf(std::string_view text);

// The byte of `text` that stands at byte `lf_offset` of to_lf(text): every
// "\r\n" before it counts as one byte there. Clamped to the text's length.
std::size_t offset_from_lf(std::string_view text, std::size_t lf_offset);

// What a block edit puts into the buffer for source bytes [start, end), and
// the line breaks it keeps aside.
struct BlockEditText {
  std::string initial_text;  // without the trailing breaks, LF endings
  std::string trailer;       // the trailing breaks as in the source
};
BlockEditText block_edit_text(std::string_view source, std::size_t start, std::size_t end);

// The byte offset in a block's edit text (LF endings) where 1-based source
// line `line` begins, clamped into the block.
std::size_t block_byte_of_line(std::string_view source, std::size_t start, std::size_t end,
                               std::uint64_t line);

// The largest character boundary of `text` not after `byte` (clamped to its length).
std::size_t char_boundary_before(std::string_view text, std::size_t byte);

// Bytes of the longest common prefix of two texts, whole characters only.
std::size_t common_prefix_length(std::string_view a, std::string_view b);

// Where a position in a block's rendered text lies in its source: a walk that
// skips the glyphs the renderer adds and the source's punctuation.
std::size_t rendered_to_source(std::string_view block_source, std::string_view rendered);

// The markup that opens a block's first line: quote markers, a list marker
// with its task box, a heading's hashes, or a whole code fence line.
std::size_t leading_markup_length(std::string_view block_source);

// Where the caret goes for a click on the rendered character `clicked` (0
// for none) that follows `rendered` in the block: right before that
// character's own source byte. `rendered` starts at the rendered character
// known to stand for byte `from` of the block source; without one, at the
// block's start, and the walk starts past the block's opening markup.
std::size_t click_to_source(std::string_view block_source, std::optional<std::size_t> from,
                            std::string_view rendered, char32_t clicked);

// A list item's subtree nested one level deeper (`nest`) or outdented.
struct ListReshape {
  std::string text;
  std::size_t item = 0;        // byte offset of the item's marker in the new text
  std::size_t caret = 0;       // `caret` moved with the character it was on
};
Result<ListReshape> reshape_list_item(std::string_view text, std::size_t offset, bool nest,
                                      std::size_t caret);

// What `o` puts below a block whose source starts with `first_line`.
struct NewBlockPlan {
  bool list_item = false;
  std::string initial_text;
};
NewBlockPlan plan_new_block(std::string_view first_line, bool front_matter, std::string_view indent);

}  // namespace vesk
