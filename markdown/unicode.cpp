/*
 * Decodes and encodes UTF-8, and classifies or folds code points by binary search in sorted
 * tables. Code points below 0x80 are settled by direct comparisons and don't reach the tables.
 * decode moves the caller's index forward, and decode_before reuses it to check what it finds when
 * stepping back.
 */
#include "markdown/unicode.hpp"

#include <algorithm>

namespace md::detail {

// The searches below need the ranges ascending and disjoint, and CASE_FOLDS ascending by `from`.
extern const CodeRange PUNCTUATION[];
extern const std::size_t PUNCTUATION_size;
extern const CodeRange SPACE_SEPARATORS[];
extern const std::size_t SPACE_SEPARATORS_size;
extern const CaseFold CASE_FOLDS[];
extern const std::size_t CASE_FOLDS_size;

namespace {

bool in_ranges(const CodeRange* ranges, std::size_t n, char32_t cp) {
  const CodeRange* end = ranges + n;
  // upper_bound gives the first range starting after cp, so only the range before it can contain
  // cp.
  const CodeRange* it =
      std::upper_bound(ranges, end, cp, [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != ranges && cp <= (it - 1)->last;
}

}  // namespace

char32_t decode(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b > 0xF4 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the first byte: for a length of 3 the mask is 0xFF >> 4, or 0x0F.
  char32_t cp = b & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Only the first byte is given up, so the byte that broke the sequence still gets its own
      // decoding.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  return cp;
}

char32_t decode_before(std::string_view s, std::size_t i) {
  if (i == 0) return U'\n';
  std::size_t j = i - 1;
  while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  std::size_t k = j;
  char32_t cp = decode(s, k);
  // A sequence that doesn't end exactly at i, such as a lone continuation byte after a letter,
  // counts as invalid.
  return k == i ? cp : 0xFFFD;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_punctuation(char32_t cp) {
  if (cp < 0x80)
    return (cp >= '!' && cp <= '/') || (cp >= ':' && cp <= '@') || (cp >= '[' && cp <= '`') ||
           (cp >= '{' && cp <= '~');
  return in_ranges(PUNCTUATION, PUNCTUATION_size, cp);
}

bool is_unicode_whitespace(char32_t cp) {
  if (cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r' || cp == ' ') return true;
  // A vertical tab ends here as not white space, unlike in is_ws.
  if (cp < 0x80) return false;
  return in_ranges(SPACE_SEPARATORS, SPACE_SEPARATORS_size, cp);
}

void append_folded(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    return;
  }
  const CaseFold* end = CASE_FOLDS + CASE_FOLDS_size;
  const CaseFold* it =
      std::lower_bound(CASE_FOLDS, end, cp, [](const CaseFold& f, char32_t c) { return f.from < c; });
  if (it == end || it->from != cp) {
    append_utf8(out, cp);
    return;
  }
  // Unused slots of `to` hold zero and are skipped.
  for (char32_t c : it->to)
    if (c) append_utf8(out, c);
}

}  // namespace md::detail
