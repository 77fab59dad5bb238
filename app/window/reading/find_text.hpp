// What find searches: the characters the reader sees, folded so that upper
// and lower case compare equal, each knowing where it lies in the buffer.
// Built once per search and scanned in one pass, so a line holding thousands
// of styled pieces costs no more than plain text of its size.
//
// Words the reader sees side by side are found with a typed space between
// them though the buffer holds something else there: the narrow spaces that
// pad inline code and highlights, and a line break the renderer put in for a
// space of the note. A gap of spaces holding any of those reads as one space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/window_state.hpp"

namespace vesk {

struct FindText {
  std::string folded;               // the units' folded texts, one after the other
  std::vector<std::uint32_t> bytes;  // where each unit begins in `folded`
  std::vector<FindMatch> spans;     // the buffer characters each unit stands for
};

// Buffer character ranges [first, second), sorted and apart.
using CharRanges = std::vector<std::pair<std::int32_t, std::int32_t>>;

// `text` holds every character of the buffer from offset 0, hidden ones
// included; those in `hidden` are left out, those in `space_breaks` read as
// spaces.
FindText build_find_text(std::string_view text, const CharRanges& hidden, const CharRanges& space_breaks = {});

// `query` folded like the text (a narrow space is a space).
std::string fold_query(std::string_view query);

// The first `limit` matches of `query`, in order, without overlap. A match
// starts and ends on whole characters of the text.
std::vector<FindMatch> find_all(const FindText& text, std::string_view query, std::size_t limit);

}  // namespace vesk
