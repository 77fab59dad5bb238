/*
 * Decodes and encodes UTF-8, and builds validation, repair, trimming and lower-casing on that.
 * decode_utf8 is the centre: it takes one character or one malformed piece at an index and moves
 * the index past it, and the loops here walk text by calling it until the end. Malformed input
 * shows up as REPLACEMENT_CHAR, which a text may also hold properly encoded, so is_utf8 looks at
 * the bytes to tell them apart. White space and case beyond ASCII come from sorted tables.
 */
#include "core/unicode.hpp"

#include <algorithm>

#include "core/unicode_tables.hpp"

namespace vesk {

namespace {

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// The last pair whose `first` is not above `cp`, or null when `cp` lies before the table. The
// table must be sorted by `first`. The caller still has to check the pair: as a range for white
// space, as an exact key for lower case.
const unicode_tables::CodePair* find_pair(const unicode_tables::CodePair* table, std::size_t n,
                                          char32_t cp) {
  auto end = table + n;
  auto it = std::upper_bound(table, end, cp,
                             [](char32_t c, const unicode_tables::CodePair& p) { return c < p.first; });
  return it == table ? nullptr : it - 1;
}

}  // namespace

// `i` must be below s.size(). It moves by at least one byte even on malformed input, which is what
// ends the callers' loops.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Lead byte: sequence length and the allowed range of the second byte.
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (in(b0, 0xC2, 0xDF)) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (in(b0, 0xE0, 0xEF)) {
    len = 3;
    cp = b0 & 0x0F;
    // The narrowed second byte rules out overlong forms (after E0 and F0), surrogates (after ED)
    // and values above 0x10FFFF (after F4).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return REPLACEMENT_CHAR;
  }
  std::size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      return REPLACEMENT_CHAR;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if (!(k == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF))) {
      // The offending byte is not consumed, as it may start the next character: E2 82 41 gives one
      // replacement, then 'A'.
      i = j;
      return REPLACEMENT_CHAR;
    }
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

// `cp` is not checked: a surrogate or a value above 0x10FFFF would give bytes that is_utf8
// refuses.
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

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    // A replacement character that is really in the text is valid; only one without its own three
    // bytes marks an error.
    if (decode_utf8(bytes, i) == REPLACEMENT_CHAR && bytes.substr(start, 3) != "\xEF\xBF\xBD")
      return false;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    const char32_t cp = decode_utf8(bytes, i);
    if (cp == REPLACEMENT_CHAR)
      append_utf8(out, cp);
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  auto p = find_pair(unicode_tables::WHITE_SPACE, unicode_tables::WHITE_SPACE_SIZE, cp);
  // Here a pair is a range with both ends included.
  return p && cp <= p->second;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (!is_white_space(decode_utf8(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    // A sequence has at most four bytes, so at most three continuation bytes are stepped over.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    std::size_t i = start;
    const char32_t cp = decode_utf8(s, i);
    // When decoding stops short of `end`, the tail is malformed and is kept.
    if (i != end || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

char32_t lower_char(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Lower-casing one character can't know that a Σ ends a word, so the final
  // sigma ς folds to σ too: ΟΔΟΣ and Οδος compare equal.
  if (cp == 0x3C2) return 0x3C3;
  auto p = find_pair(unicode_tables::LOWER, unicode_tables::LOWER_SIZE, cp);
  // Only an exact match counts: find_pair also returns the nearest pair below a character that has
  // no entry.
  return p && p->first == cp ? p->second : cp;
}

std::string to_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = decode_utf8(s, i);
    // This one becomes two code points, which lower_char can't return.
    if (cp == 0x130) {
      out += "i\xCC\x87";  // İ lower-cases to i and a combining dot above
    } else if (cp == REPLACEMENT_CHAR || cp < 0x80) {
      // Malformed bytes are copied as they are, so unlike lossy_utf8 this repairs nothing.
      if (cp < 0x80)
        out += static_cast<char>(lower_char(cp));
      else
        out.append(s.substr(start, i - start));
    } else {
      append_utf8(out, lower_char(cp));
    }
  }
  return out;
}

}  // namespace vesk
