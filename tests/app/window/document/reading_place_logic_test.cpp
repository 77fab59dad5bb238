// The pure decisions behind keeping the reader's place: which lines changed,
// where an offset moves to, and how long a held scroll lasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/edit/edit_text.hpp"
#include "app/window/document/line_diff.hpp"
#include "app/window/scroll_hold.hpp"

namespace vesk {
namespace {

using Lines = std::vector<std::string>;

TEST(LineHunks, EachChangedRunIsItsOwnHunk) {
  struct Case {
    Lines a, b;
    std::vector<LineHunk> hunks;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, {"a", "b", "c"}, {}},
      {{"a", "b", "c"}, {"a", "B", "c"}, {{1, 2, 1, 2}}},
      // Two changes far apart stay two hunks; the lines between are kept.
      {{"1", "2", "3", "4", "5", "6"}, {"1", "X", "3", "4", "5", "Y"}, {{1, 2, 1, 2}, {5, 6, 5, 6}}},
      {{"a", "c"}, {"a", "b", "c"}, {{1, 1, 1, 2}}},
      {{"a", "b", "c"}, {"a", "c"}, {{1, 2, 1, 1}}},
      {{}, {"a"}, {{0, 0, 0, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(line_hunks(c.a, c.b), c.hunks);
  // Past the edit budget: one hunk from the first to the last difference.
  const std::vector<std::string> four = {"1", "2", "3", "4"}, changed = {"1", "X", "Y", "4"};
  EXPECT_EQ(line_hunks(four, changed, 1), (std::vector<LineHunk>{{1, 3, 1, 3}}));
}

TEST(ShiftOffset, MovesWithTheTextAroundIt) {
  const std::string before = "one\n\ntwo\n\nthree\n";
  const std::size_t three = before.find("three");
  EXPECT_EQ(shift_offset(before, before, three), three);
  EXPECT_EQ(shift_offset(before, "one more\n\ntwo\n\nthree\n", three), three + 5);   // grown above
  EXPECT_EQ(shift_offset(before, "one\n\nnew\n\ntwo\n\nthree\n", three), three + 5);  // lines added above
  EXPECT_EQ(shift_offset(before, "one\n\ntwo\n\nthree\nfour\n", three), three);      // changed below
  EXPECT_EQ(shift_offset(before, "one\n\ntwo\n\nTHREE!\n", three), three);           // its own line replaced
}

// The lines both texts share at their start and end are told apart as bytes:
// the result stays what comparing every line gives, at the edges of what changed.
TEST(ShiftOffset, SharedEndsAndTheirEdges) {
  struct Case {
    std::string_view before, after;
    std::size_t offset, expected;
  };
  const std::vector<Case> cases = {
      {"a\nb\nc\n", "a\nB\nc\n", 4, 4},        // in the shared end
      {"a\nb\nc\n", "a\nB\nc\n", 2, 2},        // its line replaced
      {"a\nb\nc\n", "a\nB\nc\n", 3, 2},        // inside a replaced line: its start
      {"x\n", "new\nx\n", 0, 4},                // lines put before it
      {"a\nb", "a\nbc", 2, 2},                  // a last line without a break, changed
      {"a\n", "a\nb\n", 5, 4},                  // past the end
      {"x\nx\nx\n", "x\nx\n", 4, 4},            // a repeated line taken away
      {"head\nold\ntail", "head\nnew one\ntail", 9, 13},  // after a grown line
  };
  for (const auto& c : cases)
    EXPECT_EQ(shift_offset(c.before, c.after, c.offset), c.expected) << c.before << " -> " << c.after << " at " << c.offset;
  // A long text changed at both ends keeps an offset between where it was, moved by what was added.
  std::string body;
  for (int i = 0; i < 200000; ++i) body += "line " + std::to_string(i) + "\n";
  const std::string before = "top\n" + body + "end\n", after = "A line added.\ntop\n" + body + "end, changed\n";
  const std::size_t mid = before.find("line 100000\n");
  EXPECT_EQ(shift_offset(before, after, mid), mid + 14);
}

TEST(OffsetFromLf, CountsEachCrlfAsOneByte) {
  EXPECT_EQ(offset_from_lf("a\r\nb\r\nc", 0), 0u);
  EXPECT_EQ(offset_from_lf("a\r\nb\r\nc", 2), 3u);
  EXPECT_EQ(offset_from_lf("a\r\nb\r\nc", 4), 6u);
  EXPECT_EQ(offset_from_lf("a\nb", 2), 2u);
  EXPECT_EQ(offset_from_lf("ab", 9), 2u);
}

TEST(ScrollHold, EndsOnceTheLayoutSettlesOrItsTimeIsOver) {
  HoldTimes t = start_hold(1000, 500);
  EXPECT_TRUE(hold_continues(t, 1000 + HOLD_SETTLE_US - 1, 500));
  EXPECT_FALSE(hold_continues(t, 1000 + HOLD_SETTLE_US, 500));  // nothing changed for a while
  // A layout still growing keeps it, but never past its limit.
  HoldTimes g = start_hold(0, 100);
  std::int64_t now = 0;
  for (double upper = 101; now < HOLD_LIMIT_US - HOLD_SETTLE_US; upper += 1, now += HOLD_SETTLE_US / 2)
    EXPECT_TRUE(hold_continues(g, now, upper)) << now;
  EXPECT_FALSE(hold_continues(g, HOLD_LIMIT_US, 1e9));
}

TEST(ScrollHold, ItsClockCanBeReplaced) {
  const HoldClock real = set_hold_clock([] { return std::int64_t{42}; });
  EXPECT_EQ(hold_clock_now(), 42);
  set_hold_clock(real);
  EXPECT_NE(hold_clock_now(), 42);
}

}  // namespace
}  // namespace vesk
