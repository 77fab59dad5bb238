/*
 * Works out what Enter puts on the next line of a list or quote, and swaps a list item with its
 * neighbour. A move splits the text into lines, finds the item's subtree and its sibling by
 * indentation, then reorders line indices and joins the lines once. Blank lines between the two
 * items stay between them, and the lines' own text is left as it was.
 */
#include "app/edit/list_ops.hpp"

#include <vector>

#include "app/edit/list_marker.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

bool is_blank(std::string_view line) { return trim(line).empty(); }

// The marker that follows `marker` in a list: the same bullet, or the next number.
std::string next_marker(std::string_view marker) {
  // A numbered marker has at least two bytes, so one byte means a bullet. list_marker_length
  // allows nine digits at most, so the number fits; "9)" becomes "10)".
  if (marker.size() == 1) return std::string(marker);
  std::uint64_t number = 0;
  for (char c : marker.substr(0, marker.size() - 1)) number = number * 10 + (c - '0');
  return std::to_string(number + 1) + marker.back();
}

ListContinuation end_or_continue(std::string_view line, std::size_t indent, std::string_view rest,
                                 std::string text) {
  // The indentation is not counted: "  - " has indent 2 and gives length 2.
  if (is_blank(rest)) return {ListContinuation::EndList, {}, line.size() - indent};
  return {ListContinuation::Continue, std::move(text), 0};
}

std::size_t skip(std::string_view s, std::size_t i, bool (*pred)(char)) {
  while (i < s.size() && pred(s[i])) ++i;
  return i;
}

// The list's lines, rearranged, joined with the text's ending.
struct Joined {
  std::string text;
  std::size_t caret = 0;
};

// `mark` is a position in the new order, not an original line index; the caret is set after the
// separator, at that line's first byte.
Joined join_lines(const NoteLines& nl, const std::vector<std::size_t>& order, std::size_t mark) {
  const std::string_view sep = line_ending_text(nl.ending);
  Joined out;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) out.text += sep;
    if (i == mark) out.caret = out.text.size();
    out.text += nl.lines[order[i]];
  }
  if (nl.final_newline) out.text += sep;
  return out;
}

void append_range(std::vector<std::size_t>& order, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) order.push_back(i);
}

// Lines [a, a_end) and [b, b_end) swapped, with the lines between them kept in place.
std::vector<std::size_t> swapped(std::size_t count, std::size_t a, std::size_t a_end,
                                 std::size_t b, std::size_t b_end) {
  // Needs a <= a_end <= b <= b_end <= count, so that each line index appears exactly once.
  std::vector<std::size_t> order;
  order.reserve(count);
  append_range(order, 0, a);
  append_range(order, b, b_end);
  append_range(order, a_end, b);
  append_range(order, a, a_end);
  append_range(order, b_end, count);
  return order;
}

std::size_t caret_line(const NoteLines& nl, std::size_t caret) {
  const std::size_t sep = line_ending_text(nl.ending).size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < nl.lines.size(); ++i) {
    end += nl.lines[i].size() + sep;
    // A caret on a line break still belongs to the line before it.
    if (end > caret) return i;
  }
  return nl.lines.size() - 1;
}

}  // namespace

ListContinuation continue_list(std::string_view line) {
  const std::size_t indent = indentation_length(line);
  std::size_t p = indent;
  bool quoted = false;
  while (p < line.size() && line[p] == '>') {
    quoted = true;
    p = skip(line, p + 1, [](char c) { return c == ' '; });
  }
  const std::string_view prefix = line.substr(0, p);
  const std::string_view rest = line.substr(p);
  const std::size_t m = list_marker_length(rest);
  if (m > 0 && (m == rest.size() || is_space_or_tab(rest[m]))) {
    const std::size_t spacing_end = skip(line, p + m, is_space_or_tab);
    std::size_t q = spacing_end;
    const bool task = q + 2 < line.size() && line[q] == '[' && line[q + 2] == ']';
    if (task) q = skip(line, q + 3, [](char c) { return c == ' '; });
    // In "> - [x] a" the prefix is "> " and the new line starts with "> - [ ] ": a ticked box is
    // not carried over.
    std::string text(prefix);
    text += next_marker(rest.substr(0, m));
    text += line.substr(p + m, spacing_end - (p + m));
    if (task) text += "[ ] ";
    // Emptiness is judged after the box, so an item holding just a box ends the list.
    return end_or_continue(line, indent, line.substr(q), std::move(text));
  }
  if (quoted) return end_or_continue(line, indent, rest, std::string(prefix));
  return {};
}

bool is_list_item(std::string_view line) {
  const std::string_view rest = line.substr(indentation_length(line));
  const std::size_t m = list_marker_length(rest);
  return m > 0 && (m == rest.size() || is_space_or_tab(rest[m]));
}

std::size_t list_subtree_end(std::span<const std::string_view> lines, std::size_t n) {
  const std::size_t indent = indentation_length(lines[n]);
  std::size_t end = n + 1;
  for (std::size_t i = n + 1; i < lines.size(); ++i) {
    // `end` moves at deeper lines alone, so blank lines after the last of them stay outside the
    // subtree.
    if (is_blank(lines[i])) continue;
    if (indentation_length(lines[i]) <= indent) break;
    end = i + 1;
  }
  return end;
}

bool is_sibling_item(std::span<const std::string_view> lines, std::size_t indentation,
                     std::size_t n) {
  return n < lines.size() && is_list_item(lines[n]) && indentation_length(lines[n]) == indentation;
}

Result<TextEdit> shift_list_item(std::string_view text, std::size_t caret, bool up) {
  const NoteLines nl = split_lines(text);
  const std::span<const std::string_view> lines = nl.lines;
  const std::size_t k = caret_line(nl, caret);
  if (!is_list_item(lines[k])) return Error{"Not a list item"};
  const std::size_t indent = indentation_length(lines[k]);
  const std::size_t k_end = list_subtree_end(lines, k);

  if (up) {
    std::size_t j = k;
    while (j > 0 && (is_blank(lines[j - 1]) || indentation_length(lines[j - 1]) > indent)) --j;
    if (j == 0 || !is_sibling_item(lines, indent, j - 1)) return Error{"Already the first item"};
    const std::size_t prev = j - 1;
    // The moved item takes the place of the sibling's first line, so `prev` marks it in the new
    // order.
    const Joined out = join_lines(
        nl, swapped(lines.size(), prev, list_subtree_end(lines, prev), k, k_end), prev);
    return TextEdit{out.text, out.caret};
  }
  std::size_t next = k_end;
  while (next < lines.size() && is_blank(lines[next])) ++next;
  if (!is_sibling_item(lines, indent, next)) return Error{"Already the last item"};
  const std::size_t next_end = list_subtree_end(lines, next);
  // The item now follows the sibling's lines and the gap. With k = 0, k_end = 1, next = 2 and
  // next_end = 4 it lands at 3.
  const std::size_t moved_at = k + (next_end - next) + (next - k_end);
  const Joined out = join_lines(nl, swapped(lines.size(), k, k_end, next, next_end), moved_at);
  return TextEdit{out.text, out.caret};
}

}  // namespace vesk
