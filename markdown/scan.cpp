/*
 * Recognizes single Markdown constructs by walking forward from a given position, and turns raw
 * text into its unescaped or normalized form. A mismatch is reported as NPOS, so a caller can try
 * one scanner after another at the same position. The searches for HTML terminators remember their
 * results in caches that the caller owns and must keep to one text. unescape builds on
 * scan_entity, and normalize_label on the UTF-8 decoder and case folding.
 */
#include "markdown/scan.hpp"

#include <algorithm>
#include <cstring>

#include "markdown/unicode.hpp"

namespace md::detail {

namespace {

struct Entity {
  const char* name;
  const char* utf8;
};
// scan_entity searches this table by halves, so entries must stay in ascending byte order of name,
// with names written without "&" and ";".
const Entity ENTITIES[] = {
#include "markdown/entities.inc"
};

bool is_tag_name_char(char c) { return is_ascii_alnum(c) || c == '-'; }


std::size_t skip_html_ws(std::string_view s, std::size_t p) {
  while (p < s.size() && (is_space_or_tab(s[p]) || is_line_end(s[p]))) ++p;
  return p;
}

// Attributes, optional "/" and ">" after a tag name.
std::size_t scan_tag_rest(std::string_view s, std::size_t p) {
  for (;;) {
    std::size_t q = skip_html_ws(s, p);
    if (q >= s.size()) return NPOS;
    if (s[q] == '>') return q + 1;
    if (s[q] == '/') return q + 1 < s.size() && s[q + 1] == '>' ? q + 2 : NPOS;
    if (q == p) return NPOS;  // attributes need white space before them
    char c = s[q];
    if (!(is_ascii_alpha(c) || c == '_' || c == ':')) return NPOS;
    ++q;
    while (q < s.size() && (is_ascii_alnum(s[q]) || s[q] == '_' || s[q] == '.' || s[q] == ':' || s[q] == '-')) ++q;
    // p stays right behind the name, before any white space, because the next round needs that
    // white space to accept another attribute. In "<a b c>" p is 4 after "b", the look-ahead finds
    // "c" at 5 instead of "=", and the next round sees the space at 4.
    p = q;
    std::size_t v = skip_html_ws(s, q);
    if (v < s.size() && s[v] == '=') {
      v = skip_html_ws(s, v + 1);
      if (v >= s.size()) return NPOS;
      if (s[v] == '"' || s[v] == '\'') {
        std::size_t close = s.find(s[v], v + 1);
        if (close == NPOS) return NPOS;
        p = close + 1;
      } else {
        // strchr also matches the terminator of its list, so a NUL byte ends an unquoted value
        // too.
        std::size_t w = v;
        while (w < s.size() && !is_ws(s[w]) && !std::strchr("\"'=<>`", s[w])) ++w;
        if (w == v) return NPOS;
        p = w;
      }
    }
  }
}

}  // namespace

// A cached result is reusable when the earlier search began at or before `from` and found either
// nothing or a match not before `from`. After a search from 10 that found 50, a query from 30
// returns 50 at once, while one from 60 searches again. The cache records neither text nor needle,
// so each cache must serve one such pair only.
std::size_t find_cached(std::string_view s, std::string_view needle, std::size_t from, FindCache& c) {
  if (c.valid && (c.found == NPOS || c.found >= from) && c.from <= from) return c.found;
  c.from = from;
  c.found = s.find(needle, from);
  c.valid = true;
  return c.found;
}

std::size_t scan_link_label(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '[') return NPOS;
  std::size_t p = pos + 1;
  bool content = false;
  // The bound lets p reach a "]" after exactly 999 inner bytes, at pos + 1000, and keeps a stray
  // "[" from scanning the rest of the text.
  while (p < s.size() && p - pos <= 1000) {
    char c = s[p];
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      content = true;
      p += 2;
      continue;
    }
    if (c == '[') return NPOS;
    if (c == ']') return content && p - pos - 1 <= 999 ? p + 1 : NPOS;
    if (!is_ws(c)) content = true;
    ++p;
  }
  return NPOS;
}

std::size_t scan_link_destination(std::string_view s, std::size_t pos, std::string_view& raw) {
  if (pos < s.size() && s[pos] == '<') {
    std::size_t p = pos + 1;
    while (p < s.size()) {
      char c = s[p];
      if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
        p += 2;
        continue;
      }
      if (c == '>') {
        raw = s.substr(pos + 1, p - pos - 1);
        return p + 1;
      }
      if (c == '<' || is_line_end(c)) return NPOS;
      ++p;
    }
    return NPOS;
  }
  // The bare form ends at white space, a control character or an unmatched ")": in "(a(b)c)"
  // scanned from 1, raw is "a(b)c" and the result is 6. It can't be empty, whereas "<>" gives an
  // empty raw.
  std::size_t p = pos;
  int depth = 0;
  while (p < s.size()) {
    auto c = static_cast<unsigned char>(s[p]);
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      p += 2;
      continue;
    }
    if (c <= 0x20 || c == 0x7F) break;
    if (c == '(') {
      if (++depth > 32) return NPOS;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    ++p;
  }
  if (depth != 0 || p == pos) return NPOS;
  raw = s.substr(pos, p - pos);
  return p;
}

std::size_t scan_link_title(std::string_view s, std::size_t pos, std::string_view& raw) {
  if (pos >= s.size()) return NPOS;
  char open = s[pos];
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return NPOS;
  std::size_t p = pos + 1;
  while (p < s.size()) {
    char c = s[p];
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      p += 2;
      continue;
    }
    if (c == close) {
      raw = s.substr(pos + 1, p - pos - 1);
      return p + 1;
    }
    if (open == '(' && c == '(') return NPOS;
    // A blank line ends the paragraph, so it cannot be inside a title.
    if (c == '\n') {
      std::size_t q = p + 1;
      while (q < s.size() && is_space_or_tab(s[q])) ++q;
      if (q >= s.size() || is_line_end(s[q])) return NPOS;
    }
    ++p;
  }
  return NPOS;
}

std::size_t scan_html_tag(std::string_view s, std::size_t pos) {
  // The caller must have checked that s[pos] is "<". A closing tag may hold white space after its
  // name but no attributes.
  std::size_t p = pos + 1;
  if (p < s.size() && s[p] == '/') {
    ++p;
    if (p >= s.size() || !is_ascii_alpha(s[p])) return NPOS;
    while (p < s.size() && is_tag_name_char(s[p])) ++p;
    p = skip_html_ws(s, p);
    return p < s.size() && s[p] == '>' ? p + 1 : NPOS;
  }
  if (p >= s.size() || !is_ascii_alpha(s[p])) return NPOS;
  while (p < s.size() && is_tag_name_char(s[p])) ++p;
  return scan_tag_rest(s, p);
}

std::size_t scan_inline_html(std::string_view s, std::size_t pos, HtmlCaches& caches) {
  if (pos + 1 >= s.size()) return NPOS;
  char c = s[pos + 1];
  if (c == '!') {
    std::string_view rest = s.substr(pos);
    if (rest.starts_with("<!--")) {
      // These two complete comments need their own tests: the search below starts after "<!--", so
      // it would miss a terminator that shares those dashes and run on to a later one.
      if (rest.starts_with("<!-->")) return pos + 5;
      if (rest.starts_with("<!--->")) return pos + 6;
      std::size_t e = find_cached(s, "-->", pos + 4, caches.comment);
      return e == NPOS ? NPOS : e + 3;
    }
    if (rest.starts_with("<![CDATA[")) {
      std::size_t e = find_cached(s, "]]>", pos + 9, caches.cdata);
      return e == NPOS ? NPOS : e + 3;
    }
    if (pos + 2 < s.size() && is_ascii_alpha(s[pos + 2])) {
      std::size_t e = find_cached(s, ">", pos + 2, caches.decl);
      return e == NPOS ? NPOS : e + 1;
    }
    return NPOS;
  }
  if (c == '?') {
    std::size_t e = find_cached(s, "?>", pos + 2, caches.pi);
    return e == NPOS ? NPOS : e + 2;
  }
  return scan_html_tag(s, pos);
}

std::size_t scan_autolink_uri(std::string_view s, std::size_t pos) {
  std::size_t p = pos + 1;
  std::size_t scheme = p;
  if (p >= s.size() || !is_ascii_alpha(s[p])) return NPOS;
  while (p < s.size() && (is_ascii_alnum(s[p]) || s[p] == '+' || s[p] == '.' || s[p] == '-')) ++p;
  if (p - scheme < 2 || p - scheme > 32 || p >= s.size() || s[p] != ':') return NPOS;
  ++p;
  while (p < s.size()) {
    auto c = static_cast<unsigned char>(s[p]);
    if (c == '>') return p + 1;
    if (c <= 0x20 || c == '<' || c == 0x7F) return NPOS;
    ++p;
  }
  return NPOS;
}

std::size_t scan_autolink_email(std::string_view s, std::size_t pos) {
  std::size_t p = pos + 1;
  std::size_t local = p;
  // strchr finds the terminator of its list for a NUL byte, hence the separate test that stops
  // there.
  while (p < s.size() && (is_ascii_alnum(s[p]) || std::strchr(".!#$%&'*+/=?^_`{|}~-", s[p]) != nullptr) &&
         s[p] != '\0')
    ++p;
  if (p == local || p >= s.size() || s[p] != '@') return NPOS;
  ++p;
  for (;;) {
    // A label stops at 63 bytes; a 64th letter is then neither "." nor ">", and the address fails.
    std::size_t label = p;
    while (p < s.size() && (is_ascii_alnum(s[p]) || s[p] == '-') && p - label < 63) ++p;
    if (p == label || s[label] == '-' || s[p - 1] == '-') return NPOS;
    if (p < s.size() && s[p] == '.') {
      ++p;
      continue;
    }
    return p < s.size() && s[p] == '>' ? p + 1 : NPOS;
  }
}

std::size_t scan_entity(std::string_view s, std::size_t pos, std::string& out) {
  std::size_t p = pos + 1;
  if (p < s.size() && s[p] == '#') {
    ++p;
    bool hex = p < s.size() && (s[p] == 'x' || s[p] == 'X');
    if (hex) ++p;
    std::size_t digits = p;
    std::uint32_t value = 0;
    // At most six hex or seven decimal digits keep value within 32 bits; a further digit is met
    // where ";" must be, and the reference fails.
    while (p < s.size() && p - digits < (hex ? 6u : 7u)) {
      char c = s[p];
      int d = is_digit(c) ? c - '0' : (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      ++p;
    }
    if (p == digits || p >= s.size() || s[p] != ';') return NPOS;
    // Zero, surrogates and values above U+10FFFF become the replacement character, so the
    // reference still succeeds: "&#0;" appends U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    append_utf8(out, value);
    return p + 1;
  }
  std::size_t name = p;
  while (p < s.size() && is_ascii_alnum(s[p]) && p - name < 32) ++p;
  if (p == name || p >= s.size() || s[p] != ';') return NPOS;
  std::string_view key = s.substr(name, p - name);
  const Entity* end = std::end(ENTITIES);
  const Entity* it = std::lower_bound(std::begin(ENTITIES), end, key,
                                      [](const Entity& e, std::string_view k) { return std::string_view(e.name) < k; });
  if (it == end || std::string_view(it->name) != key) return NPOS;
  out += it->utf8;
  return p + 1;
}

bool needs_unescape(std::string_view s) {
  return s.find_first_of("\\&") != NPOS;
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t p = 0; p < s.size();) {
    char c = s[p];
    if (c == '\\' && p + 1 < s.size() && is_ascii_punct(s[p + 1])) {
      out += s[p + 1];
      p += 2;
    } else if (c == '&') {
      std::size_t e = scan_entity(s, p, out);
      // A failed scan_entity has appended nothing, so the "&" is copied as ordinary text.
      if (e == NPOS) {
        out += c;
        ++p;
      } else {
        p = e;
      }
    } else {
      out += c;
      ++p;
    }
  }
  return out;
}

std::string normalize_label(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool space = false;
  for (std::size_t p = 0; p < s.size();) {
    char32_t cp = decode(s, p);
    if (is_unicode_whitespace(cp)) {
      space = true;
      continue;
    }
    // White space is written only once a later character arrives, which drops it at both ends: "
    // Foo   Bar " becomes "foo bar".
    if (space && !out.empty()) out += ' ';
    space = false;
    append_folded(out, cp);
  }
  return out;
}

}  // namespace md::detail
