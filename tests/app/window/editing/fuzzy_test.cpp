/*
 * Checks fuzzy matching and the markup built from it. fuzzy_match gives a score and the matched
 * positions, or nothing when the query's characters don't occur in order, and match_markup takes
 * those positions to colour the candidate. Positions count characters, not bytes, so both sides
 * must agree on that for text outside ASCII.
 */
#include <gtest/gtest.h>

#include "app/window/editing/fuzzy.hpp"

namespace vesk {
namespace {

using Positions = std::vector<std::size_t>;

// "work/Notes" and "notes/Work" are equally long and both match a whole run at a word start; the
// first scores 8 more because its match lies in the file name. Spaces in the query are skipped, so
// "ab c" matches "abc" as one run. In "projects/plan" the "p" is taken at 0, not at 9 beside the
// "l".
TEST(FuzzyMatch, ScoresRunsWordStartsAndTheFileName) {
  struct Case {
    const char* query;
    const char* candidate;
    int score;
    Positions positions;
  } cases[] = {
      {"mt", "Meeting notes", 8, {0, 3}},
      {"note", "work/Notes", 27, {5, 6, 7, 8}},
      {"note", "notes/Work", 19, {0, 1, 2, 3}},
      {"NOTE", "work/Notes", 27, {5, 6, 7, 8}},
      {"pl", "projects/plan", 6, {0, 10}},
      {"ab c", "abc", 20, {0, 1, 2}},
      {"   ", "a very long candidate name", -2, {}},
      {"", "anything at all, however long", 0, {}},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 20, {0, 1, 2}},  // full lower-casing
      // ΟΔΟΣ finds Οδος: the final sigma folds like Σ.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82", 27, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto m = fuzzy_match(c.query, c.candidate);
    // Stops here when there is no match, since the lines below read through the result.
    ASSERT_TRUE(m) << c.query << " / " << c.candidate;
    EXPECT_EQ(m->score, c.score) << c.query << " / " << c.candidate;
    EXPECT_EQ(m->positions, c.positions) << c.query << " / " << c.candidate;
  }
  EXPECT_FALSE(fuzzy_match("x", "abc"));
  EXPECT_FALSE(fuzzy_match("ba", "abc"));  // order matters
  EXPECT_FALSE(fuzzy_match("i", "\xC4\xB0stanbul"));  // İ lower-cases to two characters: never a match
}

TEST(FuzzyMatch, MarkupBoldsMatchesDimsFoldersAndEscapes) {
  const auto m = fuzzy_match("pl", "projects/plan");
  const std::string bold_p = "<span foreground=\"#d42a3a\" weight=\"bold\">p</span>";
  const std::string dim_r = "<span foreground=\"#7c7a76\">r</span>";
  const std::string markup = match_markup("projects/plan", m->positions, "#d42a3a", "#7c7a76");
  // Searching backwards from position 0 can only succeed there, so this tests how the markup
  // begins. The matched "p" is bold although it lies in the folder part, which is otherwise dimmed
  // one character at a time.
  EXPECT_EQ(markup.rfind(bold_p + dim_r, 0), 0u);
  EXPECT_NE(markup.find("<span foreground=\"#7c7a76\">/</span>"), std::string::npos);
  EXPECT_NE(markup.find("<span foreground=\"#d42a3a\" weight=\"bold\">l</span>an"), std::string::npos);
  // Escaping happens character by character while the spans are built, so position 1 still means
  // "<" and not a part of "&lt;".
  EXPECT_EQ(match_markup("a<b&c", {1}, "#000000", "#ffffff"),
            "a<span foreground=\"#000000\" weight=\"bold\">&lt;</span>b&amp;c");
}

}  // namespace
}  // namespace vesk
