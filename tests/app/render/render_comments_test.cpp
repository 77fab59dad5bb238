/*
 * Checks how %% comments are cut from a note and how offsets in the stripped text lead back to the
 * source. The parameterized cases compare text and cuts, then replay the cuts over the input to
 * see that both agree. CutMap takes cuts of the same form and goes the other way, while word
 * counting is tested on raw text with its markers in place.
 */
#include <gtest/gtest.h>

#include "app/render/comments.hpp"

namespace vesk {
namespace {

struct StripCase {
  const char* name;
  std::string input;
  std::string stripped;
  std::vector<CommentCut> cuts;
};

class StripComments : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripComments, CutsAndOutput) {
  const StripCase& c = GetParam();
  StrippedText s = strip_comments(c.input);
  EXPECT_EQ(s.text(), c.stripped);
  EXPECT_EQ(s.cuts(), c.cuts);
  // Every byte is either copied or cut, in order.
  std::string rebuilt;
  size_t in = 0, out = 0;
  for (const CommentCut& cut : s.cuts()) {
    // The text kept between two cuts must be equally long on both sides. For two_lines the second
    // cut gives 3 - 2 in the output and 6 - 5 in the input, the one line break kept.
    ASSERT_EQ(cut.out_offset - out, cut.start - in);
    rebuilt += c.input.substr(in, cut.start - in);
    in = cut.end;
    out = cut.out_offset;
  }
  rebuilt += c.input.substr(in);
  EXPECT_EQ(rebuilt, std::string(s.text()));
}

// A comment over several lines is cut line by line, so line breaks survive and the line count
// stays the same. The inline cut 2..8 also takes the space after the comment, leaving one between
// a and b.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripComments,
    ::testing::Values(
        StripCase{"inline", "a %%x%% b", "a b", {{2, 8, 2}}},
        StripCase{"no_space_after", "a %%x%%b", "a b", {{2, 7, 2}}},
        StripCase{"lone_percent", "50% done %% c %%", "50% done ", {{9, 16, 9}}},
        StripCase{"in_code_span", "`%%x%%` y", "`%%x%%` y", {}},
        StripCase{"after_code_span", "`a` %%x%%", "`a` ", {{4, 9, 4}}},
        StripCase{"double_backtick_span", "``a ` %%b`` %%c%%", "``a ` %%b`` ", {{12, 17, 12}}},
        StripCase{"two_lines", "a %%x\ny%% b\nz", "a \n b\nz", {{2, 5, 2}, {6, 9, 3}}},
        StripCase{"unclosed", "a %%b\nc\n", "a \n\n", {{2, 5, 2}, {6, 7, 3}}},
        StripCase{"fenced_code", "```\n%%x%%\n```\n%%y%%z", "```\n%%x%%\n```\nz",
                  {{14, 19, 14}}},
        StripCase{"unclosed_fence", "~~~\n%%x%%\n", "~~~\n%%x%%\n", {}},
        StripCase{"fence_closes_with_other_kind", "```\n~~~ %%x%%\ny", "```\n~~~ \ny",
                  {{8, 13, 8}}},
        StripCase{"fence_inside_comment", "%%\n```\n%%x", "\n\nx", {{0, 2, 0}, {3, 6, 1}, {7, 9, 2}}}),
    [](const ::testing::TestParamInfo<StripCase>& p) { return std::string(p.param.name); });

TEST(StripComments, WithoutMarkersReturnsTheInputUncopied) {
  std::string note = "plain 100% text\n";
  StrippedText s = strip_comments(note);
  EXPECT_FALSE(s.copied());
  // The same pointer shows that the result refers to the caller's string, which must therefore
  // outlive it.
  EXPECT_EQ(s.text().data(), note.data());
}

TEST(CutMap, CutsAtAnOffsetCountOnlyWhenInclusive) {
  // The first cut drops 6 bytes and the second 2. Output offset 2 is source 2 before the cut or 8
  // after it; offset 5 lies past both, so 5 + 6 + 2 = 13.
  CutMap map({{2, 8, 2}, {10, 12, 4}});
  EXPECT_EQ(map.to_source(0, false), 0u);
  EXPECT_EQ(map.to_source(2, false), 2u);
  EXPECT_EQ(map.to_source(2, true), 8u);
  EXPECT_EQ(map.to_source(3, false), 9u);
  EXPECT_EQ(map.to_source(4, true), 12u);
  EXPECT_EQ(map.to_source(5, false), 13u);
}

TEST(CountWords, RunsOfNonWhiteSpace) {
  struct Case {
    std::string text;
    uint64_t words;
  };
  for (const Case& c : std::vector<Case>{
           {"", 0},
           {"   \n\t", 0},
           {"# Title %%x%%\n\n**bold** text", 5},
           {"- item", 2},
           {"a\u00a0b\u3000c", 3},
           {"a\u200bb", 1},  // zero-width space is not White_Space
           {"\u00e9t\u00e9 x\u0085y", 3},
       }) {
    EXPECT_EQ(count_words(c.text), c.words) << c.text;
  }
}

}  // namespace
}  // namespace vesk
