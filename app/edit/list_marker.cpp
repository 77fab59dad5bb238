/*
 * Measures a line's indentation and its list marker; the marker must start the given text.
 */
#include "app/edit/list_marker.hpp"

namespace vesk {

std::size_t indentation_length(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_space_or_tab(line[i])) ++i;
  return i;
}

std::size_t list_marker_length(std::string_view s) {
  if (s.empty()) return 0;
  if (s[0] == '-' || s[0] == '*' || s[0] == '+') return 1;
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // Digits that end the text have no delimiter, so "12" is no marker.
  if (digits == 0 || digits > 9 || digits == s.size()) return 0;
  return (s[digits] == '.' || s[digits] == ')') ? digits + 1 : 0;
}

}  // namespace vesk
