// Scanners shared by the block and inline passes. Each takes the text and a
// position and returns the position after the construct, or NPOS.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace md::detail {

inline constexpr std::size_t NPOS = std::string_view::npos;

inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }
inline bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
inline bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_digit(c); }
inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Remembers where a closing sequence was last found, so that repeated searches
// from increasing positions stay linear overall.
struct FindCache {
  std::size_t from = 0;
  std::size_t found = 0;
  bool valid = false;
};
std::size_t find_cached(std::string_view s, std::string_view needle, std::size_t from, FindCache& c);

struct HtmlCaches {
  FindCache comment, pi, cdata, decl;
};

// "[label]": the position after "]", or NPOS. At most 999 bytes inside.
std::size_t scan_link_label(std::string_view s, std::size_t pos);
// Destination at `pos`; `raw` gets the bytes inside (without "<" ">").
std::size_t scan_link_destination(std::string_view s, std::size_t pos, std::string_view& raw);
// Title at `pos` (starting with a quote or "("); `raw` gets the bytes inside.
std::size_t scan_link_title(std::string_view s, std::size_t pos, std::string_view& raw);
// Raw inline HTML at "<".
std::size_t scan_inline_html(std::string_view s, std::size_t pos, HtmlCaches& caches);
// An open or closing tag at "<" (used by HTML blocks of kind 7).
std::size_t scan_html_tag(std::string_view s, std::size_t pos);
std::size_t scan_autolink_uri(std::string_view s, std::size_t pos);
std::size_t scan_autolink_email(std::string_view s, std::size_t pos);
// Character reference at "&"; appends its UTF-8 to `out`.
std::size_t scan_entity(std::string_view s, std::size_t pos, std::string& out);

// Backslash escapes and character references resolved.
std::string unescape(std::string_view s);
bool needs_unescape(std::string_view s);
// Case-folded, inner white space collapsed, outer white space removed.
std::string normalize_label(std::string_view s);

}  // namespace md::detail
