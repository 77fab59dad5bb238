// What find searches: the characters the reader sees, folded so that upper
// and lower case compare equal, each knowing where it lies in the buffer.
// Built once per search and scanned in one pass, so a line holding thousands
// of styled pieces costs no more than plain text of its size.
//
// Words the reader sees side by side are found with a typed space between
// them though the buffer holds something else there: the narrow spaces that
// pad inline code and highlights, and a line break the renderer put in for a
// space of the note. A gap of spaces holding any of those reads as one space.
// A gap of padding alone is a few pixels wide: it is found with a typed space
// or without one.
//
// A table row is read a column at a time: a cell the layout wrapped goes on
// in the row's next line, with a space where it broke at one and without one
// where it broke inside a word, so a phrase in it is found at any width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/window_state.hpp"

namespace vesk {

// Buffer characters [start, end).
struct CharSpan {
  std::int32_t start = 0;
  std::int32_t end = 0;
};

struct FindText {
  std::string folded;                // the units' folded texts, one after the other
  std::vector<std::uint32_t> bytes;  // where each unit begins in `folded`
  std::vector<CharSpan> spans;       // the buffer characters each unit stands for
  // Units that do not go on from the one before in the buffer (a wrapped
  // cell's next line), in increasing order.
  std::vector<std::uint32_t> jumps;
};

// Buffer character ranges [first, second), sorted and apart.
using CharRanges = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Where the buffer's characters read otherwise than they stand.
struct ShownLayout {
  CharRanges hidden;        // left out
  // Read as a space. In a table row: the tab or line break after a cell's
  // piece whose text goes on in the row's next line.
  CharRanges space_breaks;
  // The same where it goes on without a space (the layout broke a word).
  CharRanges word_breaks;
  CharRanges table_rows;  // each row's lines, from its first character through its last line's text
};

// Adds the rows of a table whose rows start at `row_starts`, in order, and
// whose last line break is at `end`.
void add_table_rows(CharRanges& rows, const std::vector<std::int32_t>& row_starts, std::int32_t end);

// `text` holds every character of the buffer from offset 0, hidden ones
// included.
FindText build_find_text(std::string_view text, const ShownLayout& layout = {});

// `query` folded like the text (a narrow space is a space).
std::string fold_query(std::string_view query);

// The first `limit` matches of `query`, in reading order, without overlap. A
// match starts and ends on whole characters of the text.
std::vector<FindMatch> find_all(const FindText& text, std::string_view query, std::size_t limit);

}  // namespace vesk
