/*
 * Checks the three-way merge from its parts up: texts are split into units, the units of two texts
 * are matched, and the changes of both sides are joined over their base. A unit is a block or a
 * line, depending on the mode. Tables fix the exact output and the limits at which merging gives
 * up; after them, random notes built unit by unit, together with the expected result, test the
 * general rules in both modes.
 */
#include <gtest/gtest.h>

#include <random>

#include "app/edit/merge.hpp"

namespace vesk {
namespace {

// Makes owning copies of the views, so that they can be compared with the expected strings.
std::vector<std::string> strings(const std::vector<std::string_view>& v) {
  return {v.begin(), v.end()};
}

// Blank lines belong to the block before them, or form a unit of their own at the start of the
// text. A list item starts a new block without a blank line, but not inside front matter, where "-
// tag" stays in the one unit. A blank line splits front matter and fenced code like any other
// text.
TEST(SplitBlocks, UnitsAreBlocksOrLines) {
  struct Case {
    std::string text;
    bool line_mode;
    std::vector<std::string> units;
  } cases[] = {
      {"", false, {}},
      {"", true, {}},
      {"a\r\nb\nc", true, {"a\r\n", "b\n", "c"}},
      {"P\n\nQ\n", false, {"P\n\n", "Q\n"}},
      {"p1\np2\n\n\nq\n", false, {"p1\np2\n\n\n", "q\n"}},
      {"intro\n- a\n  more\n- b\n\nend", false, {"intro\n", "- a\n  more\n", "- b\n\n", "end"}},
      {"1. a\n2) b\n-\nx\n", false, {"1. a\n", "2) b\n-\nx\n"}},  // "-" before a break is no item
      {"a\n-", false, {"a\n", "-"}},                            // but at the text's end it is
      {"---\ntitle: x\n- tag\n---\nbody\n", false, {"---\ntitle: x\n- tag\n---\n", "body\n"}},
      {"---\r\na: 1\r\n---  \r\n- b\r\n", false, {"---\r\na: 1\r\n---  \r\n", "- b\r\n"}},
      {"---\na: 1\n\nb: 2\n---\nx\n", false, {"---\na: 1\n\n", "b: 2\n---\n", "x\n"}},
      {"\n\nstart\n", false, {"\n\n", "start\n"}},
      {"```\ncode\n\nmore\n```\n", false, {"```\ncode\n\n", "more\n```\n"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strings(split_blocks(c.text, c.line_mode)), c.units) << c.text;
  }
}

TEST(DiffBlocks, MatchesTheLongestCommonSubsequenceSkippingBaseOnTies) {
  const std::vector<std::string_view> a = {"x", "a", "b", "y"};
  const std::vector<std::string_view> b = {"x", "b", "a", "y"};
  // The result has one entry for each base unit: the index of its match in the other text, or
  // nothing. Either "a" or "b" could be matched here, but not both, since their order is swapped.
  const auto d = diff_blocks(a, b);
  ASSERT_TRUE(d);
  // On a tie the base unit is skipped first, so "b" is kept.
  const std::vector<std::optional<std::size_t>> want = {0, std::nullopt, 1, 3};
  EXPECT_EQ(*d, want);
}

TEST(DiffBlocks, GivesUpBeyondTheCellLimit) {
  std::vector<std::string> a_text, b_text;
  for (int i = 0; i < 5000; ++i) a_text.push_back("a" + std::to_string(i) + "\n");
  for (int i = 0; i < 4000; ++i) b_text.push_back("b" + std::to_string(i) + "\n");
  // The views point into a_text and b_text, which therefore must stay unchanged while the views
  // are in use.
  std::vector<std::string_view> a(a_text.begin(), a_text.end());
  std::vector<std::string_view> b(b_text.begin(), b_text.end());
  EXPECT_FALSE(diff_blocks(a, b));  // 20,000,000 cells
  b.resize(3200);                   // exactly 16,000,000 cells is still diffed
  EXPECT_TRUE(diff_blocks(a, b));
}

struct MergeCase {
  const char* name;
  std::string base, ours, theirs;
  bool line_mode;
  std::string text;
  std::size_t conflicts;
  // Byte offset of the first conflict in the merged text, empty after a clean merge. With "x\r\n"
  // before the conflict it is 3.
  std::optional<std::size_t> conflict_at;
};

// A block that both sides changed is merged by lines before it counts as a conflict: "a1\nb\n" and
// "a\nb1\n" give "a1\nb1\n". If the lines conflict as well, both blocks are kept whole, ours
// first, with a blank line added between them where ours doesn't end in one. In line mode the
// conflict is put between markers instead.
TEST(Merge3, CleanMergesConflictsAndMarkers) {
  // Markers take the line ending of the text, and a side without a final line break gets one,
  // because the next marker must start its own line. A side that deleted its lines leaves nothing
  // between its markers.
  const MergeCase cases[] = {
      {"only ours changed", "a\n", "b\n", "a\n", false, "b\n", 0, {}},
      {"only theirs changed", "a\n", "a\n", "b\n", false, "b\n", 0, {}},
      {"identical change", "P\n\nQ\n", "P1\n\nQ\n", "P1\n\nQ\n", false, "P1\n\nQ\n", 0, {}},
      {"different paragraphs", "P\n\nQ\n\nR\n", "P1\n\nQ\n\nR\n", "P\n\nQ\n\nR1\n", false,
       "P1\n\nQ\n\nR1\n", 0, {}},
      {"block conflict keeps both", "P\n\nQ\n", "P1\n\nQ\n", "P2\n\nQ\n", false,
       "P1\n\nP2\n\nQ\n", 1, 0},
      {"line conflict writes markers", "P\n\nQ\n", "P1\n\nQ\n", "P2\n\nQ\n", true,
       "<<<<<<< vesk\nP1\n=======\nP2\n>>>>>>> disk\n\nQ\n", 1, 0},
      {"block retried by lines", "a\nb\n", "a1\nb\n", "a\nb1\n", false, "a1\nb1\n", 0, {}},
      {"crlf markers", "x\r\nP\r\n", "x\r\nP1\r\n", "x\r\nP2\r\n", true,
       "x\r\n<<<<<<< vesk\r\nP1\r\n=======\r\nP2\r\n>>>>>>> disk\r\n", 1, 3},
      {"missing final newline in markers", "x\nP", "x\nP1", "x\nP2", true,
       "x\n<<<<<<< vesk\nP1\n=======\nP2\n>>>>>>> disk\n", 1, 2},
      {"block conflict without final newline", "P", "P1", "P2", false, "P1\n\nP2", 1, 0},
      {"crlf block conflict", "P\r\n", "P1\r\n", "P2\r\n", false, "P1\r\n\r\nP2\r\n", 1, 0},
      // Appending changes the last unit too (it gains a blank line).
      {"two appends conflict", "A\n", "A\n\nB\n", "A\n\nC\n", false, "A\n\nB\n\nA\n\nC\n", 1, 0},
      {"two appends in line mode", "A\n", "A\nB\n", "A\nC\n", true,
       "A\n<<<<<<< vesk\nB\n=======\nC\n>>>>>>> disk\n", 1, 2},
      {"insert and edit next to it", "a\nb\nc\n", "a\nnew\nb\nc\n", "a\nb\nc2\n", true,
       "a\nnew\nb\nc2\n", 0, {}},
      {"delete against edit", "a\nb\nc\n", "a\nc\n", "a\nb2\nc\n", true,
       "a\n<<<<<<< vesk\n=======\nb2\n>>>>>>> disk\nc\n", 1, 2},
      {"both delete the same", "a\nb\nc\n", "a\nc\n", "a\nc\n", true, "a\nc\n", 0, {}},
      {"inserts at one place conflict", "a\nc\n", "a\nb1\nc\n", "a\nb2\nc\n", true,
       "a\n<<<<<<< vesk\nb1\n=======\nb2\n>>>>>>> disk\nc\n", 1, 2},
      {"first conflict is reported", "a\nb\nc\nd\n", "a1\nb\nc1\nd\n", "a2\nb\nc2\nd\n", true,
       "<<<<<<< vesk\na1\n=======\na2\n>>>>>>> disk\nb\n"
       "<<<<<<< vesk\nc1\n=======\nc2\n>>>>>>> disk\nd\n",
       2, 0},
      {"list items merge one by one", "- a\n- b\n- c\n", "- a\n- B\n- c\n", "- a\n- b\n- C\n",
       false, "- a\n- B\n- C\n", 0, {}},
      {"front matter and body", "---\nt: 1\n---\nbody\n", "---\nt: 2\n---\nbody\n",
       "---\nt: 1\n---\nbody 2\n", false, "---\nt: 2\n---\nbody 2\n", 0, {}},
  };
  for (const auto& c : cases) {
    const MergeResult r = merge3(c.base, c.ours, c.theirs, c.line_mode);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.conflicts, c.conflicts) << c.name;
    EXPECT_EQ(r.conflict_at, c.conflict_at) << c.name;
    // A conflict alone is not giving up: the other changes are still merged around it.
    EXPECT_FALSE(r.gave_up) << c.name;
  }
}

TEST(Merge3, HugeUnmatchedMiddleGivesUpAndKeepsOurs) {
  std::string base = "head\n", ours = "head\n", theirs = "head\n";
  for (int i = 0; i < 5000; ++i) base += "b" + std::to_string(i) + "\n";
  for (int i = 0; i < 4000; ++i) ours += "o" + std::to_string(i) + "\n";
  // The other side differs from the base only by "tail", a change that could be merged. The text
  // below must be ours alone, which shows that giving up leaves out even such a change.
  theirs = base + "tail\n";
  const MergeResult r = merge3(base, ours, theirs, true);
  EXPECT_TRUE(r.gave_up);
  EXPECT_EQ(r.text, ours);
  // Giving up counts as one conflict at the very start of the text.
  EXPECT_EQ(r.conflicts, 1u);
  EXPECT_EQ(r.conflict_at, 0u);
}

// Texts with more units than MERGE_UNIT_LIMIT together give up before any
// per-unit array is built, however small their difference; just below it
// they merge. Blocks and lines count alike.
TEST(Merge3, TextsBeyondTheUnitLimitGiveUpAndKeepOurs) {
  for (const bool line_mode : {false, true}) {
    // The three texts hold three times this many units, plus at most two for the added lines. A
    // third of the limit less one gives at most the limit minus 1 in all; a third plus one is
    // beyond the limit even when the division by 3 rounds down.
    for (const std::size_t units : {MERGE_UNIT_LIMIT / 3 - 1, MERGE_UNIT_LIMIT / 3 + 1}) {
      std::string base;
      base.reserve(units * 3);
      for (std::size_t i = 0; i < units; ++i) base += line_mode ? "x\n" : "- x\n";
      const std::string ours = "ours\n" + base;
      const std::string theirs = base + "theirs\n";
      const MergeResult r = merge3(base, ours, theirs, line_mode);
      const bool over = units * 3 > MERGE_UNIT_LIMIT;
      EXPECT_EQ(r.gave_up, over) << units << (line_mode ? " lines" : " blocks");
      EXPECT_EQ(r.text, over ? ours : ours + "theirs\n") << units;
    }
  }
}

// Random notes of unique paragraphs, list items or lines, so that the diff
// matches exactly the untouched units.
class RandomNotes : public ::testing::TestWithParam<bool> {
 protected:
  // The fixed seed makes failures repeatable. Each test gets a new fixture, so its numbers don't
  // depend on which tests ran before.
  std::mt19937 rng{20261217};
  // Goes up with each word and each replacement, which keeps the units of a note distinct.
  int serial = 0;

  std::string unit(bool line_mode) {
    const std::string word = "w" + std::to_string(serial++);
    // About a quarter of the lines end in CRLF, so line mode also meets mixed line endings.
    if (line_mode) return word + (rng() % 4 == 0 ? "\r\n" : "\n");
    // Each block ends with a blank line, so that it stays a unit whatever follows.
    switch (rng() % 4) {
      case 0: return "- " + word + "\n\n";
      case 1: return "- " + word + "\n  - " + word + " nested\n\n";
      case 2: return word + "\n" + word + " more\n\n";
      default: return word + "\n\n";
    }
  }
  // Gives a number from 0 to n - 1; n must be positive, as the modulo by zero is undefined.
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
};

TEST_P(RandomNotes, SideThatDidNotChangeYieldsTheOther) {
  const bool line_mode = GetParam();
  for (int round = 0; round < 200; ++round) {
    // Repeated units too, from a small vocabulary.
    std::string base, x;
    // The count is drawn once, from 0 to 11, so empty texts occur as well.
    for (int i = pick(12); i-- > 0;) base += "u" + std::to_string(pick(4)) + (pick(2) ? "\n" : "\n\n");
    for (int i = pick(12); i-- > 0;) x += "u" + std::to_string(pick(4)) + (pick(2) ? "\n" : "\n\n");
    EXPECT_EQ(merge3(base, x, base, line_mode).text, x);
    EXPECT_EQ(merge3(base, base, x, line_mode).text, x);
    EXPECT_EQ(merge3(base, x, x, line_mode).text, x);
    std::string joined;
    // Splitting must lose nothing: the units put together again are the text, byte for byte.
    for (std::string_view u : split_blocks(x, line_mode)) joined += u;
    EXPECT_EQ(joined, x);
  }
}

TEST_P(RandomNotes, ChangesToDifferentUnitsMergeCleanly) {
  const bool line_mode = GetParam();
  for (int round = 0; round < 200; ++round) {
    std::string base, ours, theirs, want;
    const int n = 1 + pick(20);
    // 5 stands for an unchanged unit, so the start of the note counts as one and the first unit
    // may take any choice.
    int previous = 5;
    for (int i = 0; i < n; ++i) {
      const std::string b = unit(line_mode);
      // A replacement keeps the unit's shape, so the units around it stay units.
      const auto replaced = [&] {
        std::string r = b;
        // Only the first word of the unit changes, right after its "w": with serial at 4, "-
        // w3\n\n" becomes "- wx43\n\n".
        return r.insert(r.find('w') + 1, "x" + std::to_string(serial++));
      };
      std::string o = b, t = b, w = b;
      // The same change on both sides is taken once only when it stands alone:
      // next to a change of one side it joins that side's hunk and conflicts.
      int choice = pick(6);
      // These two lines keep unchanged units, or the edge of the note, on both sides of a shared
      // change. The adjusted choice is what gets remembered, so a shared change turned into 5 here
      // counts as unchanged for the next unit.
      if (choice == 2 && previous != 5) choice = 5;
      if (previous == 2) choice = 5;
      previous = choice;
      // 0 and 1 replace the unit on one side, 2 on both, 3 and 4 delete it on one side, and 5
      // leaves it. Changes of different sides may be neighbours and must still merge.
      switch (choice) {
        case 0: o = w = replaced(); break;
        case 1: t = w = replaced(); break;
        // One call serves both sides; a second would take a new serial and turn the shared change
        // into a conflict.
        case 2: o = t = w = replaced(); break;
        case 3: o = w = ""; break;
        case 4: t = w = ""; break;
        default: break;
      }
      base += b, ours += o, theirs += t, want += w;
    }
    const MergeResult r = merge3(base, ours, theirs, line_mode);
    EXPECT_EQ(r.conflicts, 0u) << base << "|" << ours << "|" << theirs;
    EXPECT_EQ(r.text, want) << base << "|" << ours << "|" << theirs;
  }
}

// The parameter is line_mode, so each random test runs once by blocks and once by lines, and the
// mode shows in the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, RandomNotes, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Lines" : "Blocks"; });

}  // namespace
}  // namespace vesk
