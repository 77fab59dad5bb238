// Unicode classes the parser needs, from tables generated at build time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace md::detail {

struct CodeRange {
  char32_t first;
  char32_t last;
};
struct CaseFold {
  char32_t from;
  char32_t to[3];
};

// Decodes one code point at `i` (advancing past it); invalid bytes give U+FFFD
// and advance by one.
char32_t decode(std::string_view s, std::size_t& i);
// The code point that ends right before `i` (U+000A at the start of the text).
char32_t decode_before(std::string_view s, std::size_t i);
void append_utf8(std::string& out, char32_t cp);

bool is_punctuation(char32_t cp);        // general categories P and S
bool is_unicode_whitespace(char32_t cp); // Zs, tab, line feed, form feed, carriage return
// Full case folding of one code point, appended as UTF-8.
void append_folded(std::string& out, char32_t cp);

}  // namespace md::detail
