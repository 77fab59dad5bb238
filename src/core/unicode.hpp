// UTF-8 and Unicode helpers shared by both programs, independent of the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Decodes the code point at `i` and advances `i` past it. An invalid sequence
// yields U+FFFD and advances past its maximal subpart (at least one byte).
char32_t decode_utf8(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t cp);

bool is_utf8(std::string_view bytes);
// Each invalid sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_white_space(char32_t cp);
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Lower case for comparing names; the final sigma ς becomes σ like Σ does.
char32_t lower_char(char32_t cp);
std::string to_lower(std::string_view s);

}  // namespace vesk
