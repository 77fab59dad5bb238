/*
 * Pins down list editing on plain text: which lines are items, what the line after an item starts
 * with, how far an item's subtree reaches and how an item trades places with a sibling. The
 * subtree and sibling checks work on line indexes, while moving an item works on the whole text
 * and a caret offset, and gives either the new text with its caret or a message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/edit/list_ops.hpp"
#include "app/edit/text_edit_printer.hpp"

namespace vesk {
namespace {

ListContinuation cont(std::string text) { return {ListContinuation::Continue, std::move(text), 0}; }
// The length matters only when the list ends; the other kinds leave it 0.
ListContinuation end_list(std::size_t n) { return {ListContinuation::EndList, {}, n}; }
const ListContinuation not_list{};

// A continued item gets the next number and an unticked box, but keeps its indentation, quote
// marks and spacing; "07." becomes "8." because the number is written anew. For an empty item the
// length leaves out the leading indentation: "   - [x]  " has 10 characters, 3 of them
// indentation, which gives 7.
TEST(ContinueList, ContinuesEndsOrLeavesLinesAlone) {
  struct Case {
    std::string line;
    ListContinuation want;
  } cases[] = {
      {"- [x] done", cont("- [ ] ")},
      {"* [ ] todo", cont("* [ ] ")},
      {"3) step", cont("4) ")},
      {"9. nine", cont("10. ")},
      {"07. seven", cont("8. ")},
      {"123456789. x", cont("123456790. ")},
      {"> > - a", cont("> > - ")},
      {">quote", cont(">")},
      {"  1.  a", cont("  2.  ")},
      {"\t+\tx", cont("\t+\t")},
      {"- [x]done", cont("- [ ] ")},
      {"- ", end_list(2)},
      {"-", end_list(1)},
      {"- [ ] ", end_list(6)},
      {"   - [x]  ", end_list(7)},
      {"> ", end_list(2)},
      {"  > - ", end_list(4)},
      {"-x", not_list},
      {"plain text", not_list},
      {"1234567890. x", not_list},
      {"", not_list},
      {"#. x", not_list},
  };
  for (const auto& c : cases) {
    const ListContinuation got = continue_list(c.line);
    EXPECT_EQ(got.kind, c.want.kind) << c.line;
    EXPECT_EQ(got.text, c.want.text) << c.line;
    EXPECT_EQ(got.length, c.want.length) << c.line;
  }
}

// A number may have at most nine digits, so "123456789)" is an item and "1234567890. x" is plain
// text.
TEST(IsListItem, MarkerMustEndTheLineOrBeFollowedBySpaceOrTab) {
  for (const char* yes : {"- a", "-", "  * b", "\t+\tc", "1. x", "123456789)", "2."})
    EXPECT_TRUE(is_list_item(yes)) << yes;
  for (const char* no : {"", "   ", "-x", "12 x", "1234567890. x", "a - b", "1.x"})
    EXPECT_FALSE(is_list_item(no)) << no;
}

TEST(ListSubtree, IncludesDeeperLinesAndInnerBlanksButNoTrailingBlanks) {
  const std::vector<std::string_view> lines = {"- a", "  - a1", "", "    more", "", "- b", "text"};
  EXPECT_EQ(list_subtree_end(lines, 0), 4u);
  EXPECT_EQ(list_subtree_end(lines, 1), 4u);
  EXPECT_EQ(list_subtree_end(lines, 5), 6u);
  EXPECT_EQ(list_subtree_end(lines, 6), 7u);
  EXPECT_TRUE(is_sibling_item(lines, 0, 5));
  EXPECT_FALSE(is_sibling_item(lines, 0, 1));
  EXPECT_FALSE(is_sibling_item(lines, 0, 6));
  EXPECT_FALSE(is_sibling_item(lines, 0, 7));  // past the end
}

// The expected caret is the start of the moved item's first line, indentation included, wherever
// on the line it was before. In the first case "- b\n", "  - b1\n" and the blank line come to
// stand before the item: 4 + 7 + 1 = 12.
TEST(ShiftListItem, MovesItemsWithTheirSubtrees) {
  const std::string nested = "- a\n  - a1\n  - a2\n\n- b\n  - b1\nafter\n";
  struct Case {
    const char* name;
    std::string text;
    std::size_t caret;
    bool up;
    TextEdit want;
  } cases[] = {
      {"down past a sibling, subtrees whole, blank line kept", nested, 1, false,
       {"- b\n  - b1\n\n- a\n  - a1\n  - a2\nafter\n", 12}},
      {"up, caret anywhere on the line", nested, 21, true,
       {"- b\n  - b1\n\n- a\n  - a1\n  - a2\nafter\n", 0}},
      {"nested item up", "- a\n  - x\n  - y\n", 14, true, {"- a\n  - y\n  - x\n", 4}},
      {"numbered item down", "1. one\n2. two\n", 0, false, {"2. two\n1. one\n", 7}},
      {"crlf note keeps crlf and its final ending", "- a\r\n- b", 0, false, {"- b\r\n- a", 5}},
      {"crlf note with final ending", "- a\r\n- b\r\n", 6, true, {"- b\r\n- a\r\n", 0}},
      {"caret on the line break counts for that line", "- a\n- b\n", 3, false,
       {"- b\n- a\n", 4}},
      {"caret past the end is the last line", "- a\n- b", 99, true, {"- b\n- a", 0}},
  };
  for (const auto& c : cases) {
    const Result<TextEdit> got = shift_list_item(c.text, c.caret, c.up);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// A move stays among siblings: a less indented line, or one that is no item, ends the search in
// that direction. A caret on a blank line belongs to no item, even right below one.
TEST(ShiftListItem, RefusesWithItsMessages) {
  struct Case {
    std::string text;
    std::size_t caret;
    bool up;
    std::string message;
  } cases[] = {
      {"text\n- a\n", 0, true, "Not a list item"},
      {"- a\n\n", 4, false, "Not a list item"},
      {"- a\n- b\n", 0, true, "Already the first item"},
      // The first item of a nested list does not pass its parent.
      {"- p\n  - c\n", 6, true, "Already the first item"},
      {"para\n- a\n", 6, true, "Already the first item"},
      {"- a\n- b\n", 5, false, "Already the last item"},
      {"- a\n  - c\n- b\n", 6, false, "Already the last item"},
      {"- a\n\ntext\n", 0, false, "Already the last item"},
  };
  for (const auto& c : cases) {
    const Result<TextEdit> got = shift_list_item(c.text, c.caret, c.up);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vesk
