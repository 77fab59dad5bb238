// Callouts: a block quote whose first line is "> [!TYPE] Title", optionally
// foldable with '+' (open) or '-' (closed) after the ']'.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

struct CalloutHeader {
  std::string type;  // lower-cased, may be empty
  std::string title;
  std::optional<char> fold_mark;  // '+' or '-'
  std::size_t header_length = 0;  // bytes of the first line with its "\n"

  bool operator==(const CalloutHeader&) const = default;
};

// `text` is the quote's source, from its start to its end.
std::optional<CalloutHeader> parse_callout_header(std::string_view text);

// One of the eight colour words of the "c_" tags (never "yellow").
std::string_view callout_colour_name(std::string_view type);

// The shown title: the header's title, else the type with its first character upper-cased.
std::string callout_title(const CalloutHeader& header);

}  // namespace vesk
