// Markdown list markers as the edit operations recognise them.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The number of leading spaces and tabs (a tab counts one).
std::size_t indentation_length(std::string_view line);

// The length of the list marker that starts `s`: '-', '*' or '+', or 1 to 9
// ASCII digits followed by '.' or ')'; 0 when there is none. What follows the
// marker is left to the caller.
std::size_t list_marker_length(std::string_view s);

}  // namespace vesk
