// Tables generated at build time from the Unicode Character Database.
#pragma once

#include <cstddef>

namespace vesk::unicode_tables {

struct CodePair {
  char32_t first;
  char32_t second;
};

// Simple lower-case mappings (code point, lower case), sorted by code point.
extern const CodePair LOWER[];
extern const std::size_t LOWER_SIZE;
// White_Space as inclusive ranges, sorted.
extern const CodePair WHITE_SPACE[];
extern const std::size_t WHITE_SPACE_SIZE;

}  // namespace vesk::unicode_tables
