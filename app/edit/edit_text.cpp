/*
 * Maps text and positions between a note's source, the LF text an in-place edit shows and the
 * rendered text a click lands on. Block edits pass through to_lf with the trailing breaks set
 * aside, and offset_from_lf leads back. Clicks skip the opening markup, then walk source and
 * rendered text together up to the clicked character. The list half splits the note into lines,
 * reindents an item with its subtree and joins the lines again while tracking the caret. No state
 * is kept between calls, and offsets past the end are clamped rather than refused.
 */
#include "app/edit/edit_text.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/edit/list_marker.hpp"
#include "app/edit/list_ops.hpp"
#include "app/edit/note_source.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

bool is_blank(std::string_view line) { return trim(line).empty(); }

// These stand for no source byte: the walk passes over them, and a click on one uses the place the
// walk has reached.
bool is_renderer_glyph(char32_t c) {
  switch (c) {
    case 0x200B: case 0x2022: case 0x202F: case 0x21B3: case 0x25B8: case 0x25BE: case U'\t':
      return true;
    default:
      return false;
  }
}

// Spaces added in front of a nested item: the width of the sibling's marker
// and the blanks after it, so the child lines up with the sibling's text.
std::string nest_unit(const NoteLines& nl, std::string_view sibling) {
  // One tab-indented item anywhere in the text makes the unit a tab, so nesting follows the note's
  // own style.
  for (std::string_view line : nl.lines)
    if (!line.empty() && line[0] == '\t' && is_list_item(line)) return "\t";
  const std::string_view rest = sibling.substr(indentation_length(sibling));
  const std::size_t marker = list_marker_length(rest);
  if (marker == 0) return "  ";
  if (rest.size() == marker) return std::string(marker, ' ');
  if (!is_space_or_tab(rest[marker])) return "  ";
  // For "10. x" the marker is 3 bytes and one blank follows, so the child moves by 4 spaces.
  std::size_t width = marker;
  while (width < rest.size() && is_space_or_tab(rest[width])) ++width;
  return std::string(width, ' ');
}

}  // namespace

std::string_view carried_indent(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  // Searching from pos - 1 leaves out a line break at `pos` itself; at 0 the subtraction would
  // wrap.
  const std::size_t nl = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
  const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  const std::string_view run = text.substr(start, pos - start);
  return std::all_of(run.begin(), run.end(), is_space_or_tab) ? run : std::string_view();
}

std::size_t trailing_breaks_start(std::string_view text) {
  std::size_t d = text.size();
  while (d > 0 && (text[d - 1] == '\r' || text[d - 1] == '\n')) --d;
  return d;
}

std::string to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone "\r" is kept; it is dropped just before a "\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::size_t offset_from_lf(std::string_view text, std::size_t lf_offset) {
  std::size_t i = 0;
  // In "a\r\nb", LF offset 2 steps through 0, 1 and 3 and lands on the "b".
  for (std::size_t lf = 0; lf < lf_offset && i < text.size(); ++lf)
    i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
  return i;
}

BlockEditText block_edit_text(std::string_view source, std::size_t start, std::size_t end) {
  // `end` is clamped first and `start` against it, so the length below cannot wrap when the range
  // is reversed.
  end = std::min(end, source.size());
  start = std::min(start, end);
  const std::string_view block = source.substr(start, end - start);
  const std::size_t d = trailing_breaks_start(block);
  return {to_lf(block.substr(0, d)), std::string(block.substr(d))};
}

std::size_t block_byte_of_line(std::string_view source, std::size_t start, std::size_t end,
                               std::uint64_t line) {
  end = std::min(end, source.size());
  start = std::min(start, end);
  std::size_t at = 0;
  for (std::uint64_t skipped = 1; skipped < line; ++skipped) {
    const std::size_t nl = source.find('\n', at);
    if (nl == std::string_view::npos) {
      at = source.size();
      break;
    }
    at = nl + 1;
  }
  at = std::clamp(at, start, end);
  return to_lf(source.substr(start, at - start)).size();
}

std::size_t char_boundary_before(std::string_view text, std::size_t byte) {
  byte = std::min(byte, text.size());
  while (byte > 0 && byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80) --byte;
  return byte;
}

std::size_t common_prefix_length(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size()) {
    std::size_t ia = i, ib = i;
    const char32_t ca = decode_utf8(a, ia), cb = decode_utf8(b, ib);
    // Equal characters of different byte lengths end the prefix too, so the result is a valid
    // offset in both texts.
    if (ca != cb || ia != ib) break;
    i = ia;
  }
  return i;
}

namespace {

// Where rendered character `c` lies in `source` from `p` on, looked for as far
// as the walk above looks.
std::optional<std::size_t> find_rendered(std::string_view source, std::size_t p, char32_t c) {
  // A crowded paragraph goes on in a new line where the note has a space.
  if (c == U'\n' && p < source.size() && source[p] == ' ') return p;
  // A space gets a short reach: searching further would drag the walk to a later word when the
  // source has no such space.
  const std::size_t limit = c == U' ' ? 3 : 160;
  std::size_t q = p;
  for (std::size_t looked = 0; looked < limit && q < source.size(); ++looked) {
    const std::size_t at = q;
    const char32_t e = decode_utf8(source, q);
    if (e == c || (c == U' ' && e == U'\n')) return at;
  }
  return std::nullopt;
}

std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space_or_tab(s[i])) ++i;
  return i;
}

}  // namespace

std::size_t rendered_to_source(std::string_view source, std::string_view rendered) {
  std::size_t p = 0;
  for (std::size_t r = 0; r < rendered.size();) {
    const char32_t c = decode_utf8(rendered, r);
    if (is_renderer_glyph(c)) continue;
    // A character that is not found leaves `p` where it is, so one mismatch does not stop the
    // walk. In "**a** b", rendered "a b" matches at 2, 5 and 6, and the result is 7.
    if (const auto at = find_rendered(source, p, c)) {
      p = *at;
      decode_utf8(source, p);
    }
  }
  return p;
}

std::size_t leading_markup_length(std::string_view s) {
  const std::string_view line = s.substr(0, s.find('\n'));
  std::size_t i = skip_blanks(line, 0);
  // Quotes and list items nest in any order: "> - [ ] x", "- > x".
  for (bool more = true; more;) {
    // For "> - [ ] x" the passes move `i` to 2, then past marker and box to 8; the next pass takes
    // nothing and ends the loop.
    more = false;
    if (i < line.size() && line[i] == '>') {
      i = skip_blanks(line, i + 1);
      more = true;
      continue;
    }
    const std::size_t marker = list_marker_length(line.substr(i));
    if (marker > 0 && (i + marker == line.size() || is_space_or_tab(line[i + marker]))) {
      i = skip_blanks(line, i + marker);
      if (i + 2 < line.size() && line[i] == '[' && line[i + 2] == ']' &&
          (i + 3 == line.size() || is_space_or_tab(line[i + 3])))
        i = skip_blanks(line, i + 3);
      more = true;
    }
  }
  const std::string_view rest = line.substr(i);
  std::size_t hashes = 0;
  while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && (hashes == rest.size() || is_space_or_tab(rest[hashes])))
    return skip_blanks(line, i + hashes);
  const char fence = rest.empty() ? '\0' : rest[0];
  if ((fence == '`' || fence == '~') && rest.starts_with(std::string(3, fence))) {
    // A backtick fence's info string holds no backtick; else it is inline code.
    if (fence == '`' && rest.find('`', rest.find_first_not_of('`')) != std::string_view::npos) return i;
    // The fence line's own break is skipped too when there is one, so the result is the first byte
    // of the code.
    return line.size() < s.size() ? line.size() + 1 : line.size();
  }
  return i;
}

std::size_t click_to_source(std::string_view source, std::optional<std::size_t> from, std::string_view rendered,
                            char32_t clicked) {
  const std::size_t start = from ? std::min(*from, source.size()) : leading_markup_length(source);
  // The clicked character is the known one itself.
  if (from && rendered.empty()) return start;
  const std::size_t p = start + rendered_to_source(source.substr(start), rendered);
  if (clicked == 0 || clicked == U'\n' || is_renderer_glyph(clicked)) return p;
  // The walk stops right behind the last rendered character, which may still be before markup: in
  // "# **b**" a click on "b" starts at 2 and moves to 4.
  return find_rendered(source, p, clicked).value_or(p);
}

Result<ListReshape> reshape_list_item(std::string_view text, std::size_t offset, bool nest,
                                      std::size_t caret) {
  const NoteLines nl = split_lines(text);
  const std::string_view sep = line_ending_text(nl.ending);
  const auto& lines = nl.lines;
  // The line holding a byte offset, and the offset's column in it.
  auto locate = [&](std::size_t at) {
    // A separator belongs to the line before it, so an offset inside one gives that line's end;
    // offsets past the text fall on the last line.
    std::size_t k = 0, start = 0;
    for (; k + 1 < lines.size(); ++k) {
      const std::size_t next = start + lines[k].size() + sep.size();
      if (at < next) break;
      start = next;
    }
    return std::make_pair(k, std::min(at - std::min(at, start), lines[k].size()));
  };
  const std::size_t k = locate(offset).first;
  const auto [caret_line, caret_column] = locate(caret);
  if (!is_list_item(lines[k])) return Error{"Not a list item"};
  const std::size_t indent = indentation_length(lines[k]);
  const std::size_t end = list_subtree_end(lines, k);

  std::vector<std::string> out(lines.begin(), lines.end());
  if (nest) {
    // Climbs over blank and deeper lines; the first line that is neither must be a list item at
    // the same indentation.
    std::size_t i = k;
    while (i > 0 && (is_blank(lines[i - 1]) || indentation_length(lines[i - 1]) > indent)) --i;
    if (i == 0 || !is_sibling_item(lines, indent, i - 1)) return Error{"Nothing above to nest it under"};
    const std::string unit = nest_unit(nl, lines[i - 1]);
    for (std::size_t j = k; j < end; ++j)
      if (!is_blank(lines[j])) out[j] = unit + out[j];
  } else {
    if (indent == 0) return Error{"Already at the top level"};
    // With no shallower item above, the whole indentation goes. An item at 6 below a parent at 2
    // loses 4 and lines up with the parent.
    std::size_t amount = indent;
    for (std::size_t i = k; i > 0; --i) {
      const std::string_view above = lines[i - 1];
      if (is_list_item(above) && indentation_length(above) < indent) {
        amount = indent - indentation_length(above);
        break;
      }
    }
    for (std::size_t j = k; j < end; ++j) {
      if (is_blank(lines[j])) continue;
      std::size_t n = 0;
      while (n < amount && n < out[j].size() && is_space_or_tab(out[j][n])) ++n;
      out[j].erase(0, n);
    }
  }
  ListReshape r;
  for (std::size_t j = 0; j < out.size(); ++j) {
    if (j > 0) r.text += sep;
    if (j == k) r.item = r.text.size() + indentation_length(out[j]);
    if (j == caret_line) {
      // The change in indentation shifts the caret's column; outdenting by 4 with the caret in
      // column 1 gives -3, clamped to 0.
      const auto change = static_cast<std::ptrdiff_t>(out[j].size()) - static_cast<std::ptrdiff_t>(lines[j].size());
      const auto column = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(caret_column) + change, 0,
                                                     static_cast<std::ptrdiff_t>(out[j].size()));
      r.caret = r.text.size() + static_cast<std::size_t>(column);
    }
    r.text += out[j];
  }
  if (nl.final_newline) r.text += sep;
  return r;
}

NewBlockPlan plan_new_block(std::string_view first_line, bool front_matter, std::string_view indent) {
  NewBlockPlan plan;
  if (front_matter) return plan;
  const std::string_view rest = first_line.substr(indentation_length(first_line));
  const std::size_t marker = list_marker_length(rest);
  if (marker == 0 || (marker < rest.size() && !is_space_or_tab(rest[marker]))) return plan;
  plan.list_item = true;
  // An item without text yields EndList, so the plan is a list item with an empty start. For "3.
  // x" and an indent of two spaces the text is "  4. ".
  const ListContinuation next = continue_list(first_line);
  if (next.kind == ListContinuation::Continue) plan.initial_text = std::string(indent) + next.text;
  return plan;
}

}  // namespace vesk
