/*
 * Finds "==" marks, tags and fixed-width wrapping by walking the bytes from the left. Positions
 * returned count from the start of the view passed in, so a caller scanning from the middle adds
 * its own offset. The search for an opening mark runs the closing search on the rest of the text,
 * so an opening mark is reported only when it has a partner.
 */
#include "app/render/inline_scan.hpp"

#include <glib.h>

#include "core/unicode.hpp"

namespace vesk {
namespace {

// Not vertical tab, and never a byte of a multi-byte character.
bool is_mark_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A mark at index 0 closes nothing, and one at the very end may close. Runs of three or more '='
// are refused here and in may_open.
bool is_closing_mark(std::string_view text, size_t i) {
  if (i == 0) return false;
  char b = text[i - 1];
  if (b == '=' || is_mark_space(b)) return false;
  return i + 2 >= text.size() || text[i + 2] != '=';
}

// Without the partner check, which the caller makes.
bool may_open(std::string_view text, size_t i) {
  if (i > 0 && text[i - 1] == '=') return false;
  if (i + 2 >= text.size()) return false;
  char a = text[i + 2];
  return a != '=' && !is_mark_space(a);
}

bool is_tag_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == '_';
  }
  // Beyond ASCII the Unicode category decides, so a letter of another script continues a tag,
  // while punctuation or an emoji ends it.
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
    case G_UNICODE_SPACING_MARK:  // vowel signs of Indic scripts are alphabetic
    case G_UNICODE_NON_SPACING_MARK:
      return true;
    default:
      return false;
  }
}

}  // namespace

// In "a ==b== c" the opening search returns 2, after the nested search finds a partner in "b== c".
// The nesting is one deep, as a closing search never calls itself.
std::optional<size_t> find_highlight_marks(std::string_view text, bool closing) {
  size_t p = 0;
  while (p < text.size()) {
    size_t i = text.find("==", p);
    if (i == std::string_view::npos) return std::nullopt;
    if (closing) {
      if (is_closing_mark(text, i)) return i;
    } else if (may_open(text, i)) {
      // When no partner follows this mark, none follows a later one either:
      // stop here, so a long run of lone marks stays linear.
      if (!find_highlight_marks(text.substr(i + 2), true)) return std::nullopt;
      return i;
    }
    // The whole run of '=' is passed, so the search does not start again in its middle.
    p = i + 2;
    while (p < text.size() && text[p] == '=') ++p;
  }
  return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> find_hashtag(std::string_view text) {
  size_t p = 0;
  while (p < text.size()) {
    size_t i = text.find('#', p);
    if (i == std::string_view::npos) return std::nullopt;
    // The start of the view counts as a space, as what stands before it cannot be seen.
    char b = i > 0 ? text[i - 1] : ' ';
    if (b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ' || b == '(') {
      size_t end = i + 1;
      bool digits_only = true;
      while (end < text.size()) {
        size_t next = end;
        char32_t c = decode_utf8(text, next);
        if (!is_tag_char(c)) break;
        if (c < '0' || c > '9') digits_only = false;
        end = next;
      }
      // A lone '#' is no tag, nor is "#2024", but "#2024a" is.
      if (end > i + 1 && !digits_only) return std::make_pair(i, end);
    }
    p = i + 1;
  }
  return std::nullopt;
}

bool is_hard_wrapped(std::string_view text) {
  size_t lines = 0;
  bool short_before_last = false;  // a line other than the last has < 50 characters
  bool last_short = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    line = trim(line);
    if (line.empty()) continue;
    // A short line counts against wrapping once another non-blank line follows it: lengths 60, 55,
    // 12 pass, 60, 12, 55 do not.
    if (lines > 0 && last_short) short_before_last = true;
    ++lines;
    size_t chars = 0;
    // Counts characters, not bytes, and stops at 50, as more would not change the answer.
    for (size_t i = 0; i < line.size() && chars < 50; ++chars) decode_utf8(line, i);
    last_short = chars < 50;
  }
  return lines >= 2 && !short_before_last;
}

}  // namespace vesk
