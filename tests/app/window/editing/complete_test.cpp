// Wikilink completion's decisions: the query, the candidates and the place.
#include <gtest/gtest.h>

#include "app/window/editing/complete.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Builds choices from names alone, under a made-up folder that is never read. The order of the
// arguments stands for newest first.
NoteChoices notes(std::initializer_list<std::string> names) {
  std::vector<NoteEntry> out;
  for (const auto& n : names) out.push_back({fs::path("/v") / (n + ".md"), n, {}});
  return note_choices(std::move(out));
}

// Keeps just the inserted texts, in order, so a test can compare the ranking without the labels.
std::vector<std::string> inserts(const std::vector<CompletionCandidate>& c) {
  std::vector<std::string> out;
  for (const auto& x : c) out.push_back(x.insert);
  return out;
}

// The number is where the query starts, counted in characters: in the second case "ä", a space and
// two brackets make 4, though they take 5 bytes. A hash is accepted only right after the brackets,
// and a bar or a closing bracket ends completion.
TEST(Completion, TheQueryFollowsTheLastDoubleBracket) {
  struct Case {
    const char* before;
    std::optional<CompletionQuery> query;
  } cases[] = {
      {"see [[", CompletionQuery{"", 6}},
      {"\u00e4 [[pl", CompletionQuery{"pl", 4}},
      {"[[a]] and [[#sec", CompletionQuery{"#sec", 12}},
      {"[[note#sec", std::nullopt},
      {"[[a|b", std::nullopt},
      {"[[a]", std::nullopt},
      {"[[a]] done", std::nullopt},
      {"[single", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_completion_query(c.before), c.query) << c.before;
}

// With nothing typed the list keeps the given order and stops after eight, so "plan" and "n9" drop
// out. Once "pl" is typed the score decides, and "plan" passes "apple" though it was given later.
// Null choices give an empty list.
TEST(Completion, NotesAreNewestFirstUntilTypedThenByScore) {
  const auto all = notes({"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "plan", "n9"});
  EXPECT_EQ(inserts(completion_candidates("", {}, &all, "#a", "#f")),
            (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}));
  const auto two = notes({"apple", "plan"});
  EXPECT_EQ(inserts(completion_candidates("pl", {}, &two, "#a", "#f")),
            (std::vector<std::string>{"plan", "apple"}));
  EXPECT_TRUE(completion_candidates("pl", {}, nullptr, "#a", "#f").empty());
}

// "Plan" and "plan" count as the same file name, so both keep their folder to stay distinct;
// "Planet" is the only one of its name and is inserted without it.
TEST(Completion, SharedFileNamesInsertTheWholeName) {
  const auto plans = notes({"work/Plan", "home/plan", "other/Planet"});
  const auto c = completion_candidates("plan", {}, &plans, "#a", "#f");
  EXPECT_EQ(inserts(c), (std::vector<std::string>{"work/Plan", "home/plan", "Planet"}));
  EXPECT_EQ(c[0].label.find("<span foreground=\"#f\">w</span>"), 0u);
}

TEST(Completion, HeadingsAfterAHash) {
  std::vector<Heading> headings{{"Top", 0, 1}, {"Sub", 5, 2}, {"Other top", 9, 3}};
  auto c = completion_candidates("#", headings, nullptr, "#a", "#f");
  EXPECT_EQ(inserts(c), (std::vector<std::string>{"#Top", "#Sub", "#Other top"}));
  // A level 2 heading is indented by two spaces in its label, but not in what is inserted.
  EXPECT_EQ(c[1].label, "  Sub");
  c = completion_candidates("#top", headings, nullptr, "#a", "#f");
  EXPECT_EQ(inserts(c), (std::vector<std::string>{"#Top", "#Other top"}));
}

TEST(Completion, ThePopupGoesBelowUnlessItDoesNotFitAndStaysInside) {
  // 3 rows: 110 pixels below a 20-pixel line need y + 130 <= H - 36.
  EXPECT_EQ(popup_place(100, 100, 20, 3, 1000, 266), (PopupPlace{86, 126}));
  // One pixel less height and 100 + 130 = 230 no longer fits under 229, so the popup goes above.
  // That would be 100 - 110 = -10, which is held at 8; from a line at 400 it is 290. Sideways it
  // starts 14 left of the caret, is pushed back from the right edge, and is held at 8 when the
  // window is too narrow.
  EXPECT_EQ(popup_place(100, 100, 20, 3, 1000, 265), (PopupPlace{86, 8}));
  EXPECT_EQ(popup_place(100, 400, 20, 3, 1000, 265), (PopupPlace{86, 290}));
  EXPECT_EQ(popup_place(990, 400, 20, 3, 1000, 265), (PopupPlace{612, 290}));
  EXPECT_EQ(popup_place(0, 400, 20, 3, 300, 265), (PopupPlace{8, 290}));
}

}  // namespace
}  // namespace vesk
