// Scans of inline text that decide what plain text shows: "==" highlight
// marks, #tags, and whether a paragraph was hard-wrapped at a fixed width.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// Byte index of the next opening (or, with `closing`, closing) "==" mark.
std::optional<std::size_t> find_highlight_marks(std::string_view text, bool closing);

// Byte range [start, end) of the first #tag, start at its '#'.
std::optional<std::pair<std::size_t, std::size_t>> find_hashtag(std::string_view text);

// Plain text cut at its "==" marks and #tags, as the renderer shows it.
struct InlinePiece {
  enum class Kind { Text, Mark, Tag };  // a Mark stands for its two '=' characters
  Kind kind = Kind::Text;
  std::string_view text;
  bool highlighted = false;  // inside a highlight (a Mark: the highlight it opens or closes)

  bool operator==(const InlinePiece&) const = default;
};

// Cuts `text`; `in_highlight` is the state before it and is left as after it.
// Linear in the text's length.
std::vector<InlinePiece> split_inline_text(std::string_view text, bool& in_highlight);

// True when every line but the last has at least 50 characters: such a
// paragraph flows as one, while one sentence per line keeps its breaks.
bool is_hard_wrapped(std::string_view text);

}  // namespace vesk
