#include <gtest/gtest.h>

#include "core/unicode.hpp"

namespace vesk {
namespace {

TEST(Unicode, LossyReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated 3-byte sequence: one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(is_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Unicode, TrimUsesTheWhiteSpaceProperty) {
  EXPECT_EQ(trim(" \t\xE3\x80\x80x y\xC2\xA0\n"), "x y");  // ideographic and no-break space
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");        // zero-width space is not white space
  EXPECT_EQ(trim_start("  a "), "a ");
  EXPECT_EQ(trim_end("  a \xE2\x80\xA8"), "  a");
  EXPECT_EQ(trim(""), "");
}

TEST(Unicode, LowerCaseIsLocaleFree) {
  EXPECT_EQ(to_lower("MEETING Notes"), "meeting notes");
  EXPECT_EQ(to_lower("\xC3\x84PFEL \xCE\xA3\xCE\x9F\xCE\xA6"), "\xC3\xA4pfel \xCF\x83\xCE\xBF\xCF\x86");
  EXPECT_EQ(to_lower("I\xC4\xB0"), "ii\xCC\x87");
  EXPECT_EQ(to_lower("a\xFF"), "a\xFF");  // invalid bytes pass through
}

TEST(Unicode, FinalSigmaFoldsLikeCapitalSigma) {
  // ΟΔΟΣ, Οδος and οδοσ are one name.
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83");
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83");
  EXPECT_EQ(lower_char(0x3C2), char32_t{0x3C3});
}

}  // namespace
}  // namespace vesk
