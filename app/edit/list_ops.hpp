// Continuing Markdown lists and quotes on Enter, and moving a list item with
// everything nested under it past its neighbouring sibling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/edit/note_source.hpp"
#include "core/result.hpp"

namespace vesk {

struct ListContinuation {
  enum Kind : std::uint8_t { Continue, EndList, NotList };
  Kind kind = NotList;
  std::string text;        // Continue: what the new line starts with
  std::size_t length = 0;  // EndList: bytes of the line after its indentation, to remove

  bool operator==(const ListContinuation&) const = default;
};

// What Enter at the end of `line` (without its ending) should do.
ListContinuation continue_list(std::string_view line);

// After spaces and tabs, a marker that ends the line or is followed by a space or tab.
bool is_list_item(std::string_view line);

// The index after the last line of line n's item: deeper lines after it, with
// the blank lines among them but none after the last.
std::size_t list_subtree_end(std::span<const std::string_view> lines, std::size_t n);

// Line n is a list item indented by exactly `indentation`.
bool is_sibling_item(std::span<const std::string_view> lines, std::size_t indentation,
                     std::size_t n);

// Swaps the item at the caret, with its nested lines, with the sibling above
// (`up`) or below; the caret goes to the start of the moved item.
Result<TextEdit> shift_list_item(std::string_view text, std::size_t caret, bool up);

}  // namespace vesk
