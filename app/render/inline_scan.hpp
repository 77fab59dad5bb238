// Scans of inline text that decide what plain text shows: "==" highlight
// marks, #tags, and whether a paragraph was hard-wrapped at a fixed width.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

// Byte index of the next opening (or, with `closing`, closing) "==" mark.
std::optional<std::size_t> find_highlight_marks(std::string_view text, bool closing);

// Byte range [start, end) of the first #tag, start at its '#'.
std::optional<std::pair<std::size_t, std::size_t>> find_hashtag(std::string_view text);

// True when every line but the last has at least 50 characters: such a
// paragraph flows as one, while one sentence per line keeps its breaks.
bool is_hard_wrapped(std::string_view text);

}  // namespace vesk
