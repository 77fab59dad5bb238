// The text decisions of in-place editing.
#include "app/edit/edit_text.hpp"

#include <gtest/gtest.h>


namespace vesk {
namespace {

TEST(CarriedIndent, OnlyBlanksBeforeThePositionAreCarried) {
  EXPECT_EQ(carried_indent("a\n  - b", 4), "  ");
  EXPECT_EQ(carried_indent("\t- b", 1), "\t");
  EXPECT_EQ(carried_indent("x - b", 2), "");
  EXPECT_EQ(carried_indent("- b", 0), "");
  EXPECT_EQ(carried_indent("ab", 99), "");
}

TEST(BlockEditText, TrailingBreaksAreKeptAsideAndCrlfShownAsLf) {
  const std::string source = "a\r\nb\r\n\r\nnext";
  const BlockEditText t = block_edit_text(source, 0, 8);
  EXPECT_EQ(t.initial_text, "a\nb");
  EXPECT_EQ(t.trailer, "\r\n\r\n");
  // A reversed or overlong range is clamped, never sliced backwards.
  EXPECT_EQ(block_edit_text("abc", 5, 2).initial_text, "");
}

TEST(BlockByteOfLine, LinesMapIntoTheBlockAndClampToIt) {
  const std::string source = "intro\n\nfirst\r\nsecond\r\n";
  // The block "first\r\nsecond" starts at byte 7, on line 3.
  EXPECT_EQ(block_byte_of_line(source, 7, 21, 3), 0u);
  EXPECT_EQ(block_byte_of_line(source, 7, 21, 4), 6u);  // after "first\n"
  EXPECT_EQ(block_byte_of_line(source, 7, 21, 1), 0u);  // before the block
  EXPECT_EQ(block_byte_of_line(source, 7, 21, 99), 13u);  // past the end: the block end
}

TEST(RenderedToSource, SkipsRendererGlyphsAndSourcePunctuation) {
  EXPECT_EQ(rendered_to_source("- item", "\u2022 item"), 6u);
  EXPECT_EQ(rendered_to_source("**bold** text", "bold t"), 10u);
  EXPECT_EQ(rendered_to_source("a\nb", "a b"), 3u);  // a space matches a line break
  EXPECT_EQ(rendered_to_source("a b c\nd", "a\nb"), 3u);  // and a line break the space right there
  // A character the source lacks within reach leaves the offset alone.
  EXPECT_EQ(rendered_to_source("abc", "aZ"), 1u);
  EXPECT_EQ(rendered_to_source("a" + std::string(200, 'x') + "q", "aq"), 1u);
}

TEST(ClickToSource, TheCaretGoesBeforeTheClickedCharacterAfterTheMarkup) {
  struct Case {
    const char* source;
    const char* rendered;  // the block's rendered text before the click
    char32_t clicked;
    std::size_t caret;
  } cases[] = {
      {"## Title", "", U'T', 3},
      {"###### #tag", "", U'#', 7},
      {"> quote", "", U'q', 2},
      {"> > - [ ] deep", "\u2022  ", U'd', 10},
      {"- [x] task", "\u2022  ", U't', 6},
      {"1. one", "1. ", U'o', 3},
      {"```python\nprint(1)\n```", "", U'p', 10},
      {"~~~\n~x\n~~~", "", U'~', 4},
      {"| Head | Other |\n|---|---|\n| cell | more |", "Head\tOther\n", U'c', 29},
      {"a **bold** b", "a ", U'b', 4},
      {"## Title", "Ti", U't', 5},
      // Not markup: inline code at a line start, a tag, seven hashes.
      {"```x``` y", "", U'x', 3},
      {"#tag", "", U'#', 0},
      {"####### x", "", U'#', 0},
      // No clicked character, or one the source lacks: after the text before it.
      {"## Title", "Title", 0, 8},
      {"- item", "\u2022 ", U'\u2022', 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(click_to_source(c.source, std::nullopt, c.rendered, c.clicked), c.caret) << c.source;
}

TEST(ClickToSource, AKnownCharacterStartsTheWalkAndIsNeverLookedFor) {
  // The renderer knows where the item's text starts: the drawn number before
  // it never meets the item's own digits and full stops.
  EXPECT_EQ(click_to_source("1. a. 1. b", 3, "a. 1. ", U'b'), 9u);
  // Clicked on the known character itself: its byte, whatever follows.
  EXPECT_EQ(click_to_source("> [!note]\n> Nothing", 4, "", U'N'), 4u);
  // Indented code's ">>>" is code, not a quote's marker.
  EXPECT_EQ(click_to_source(">>> a(b)", 0, ">>> a(", U'b'), 6u);
}

TEST(CommonPrefix, StopsAtTheFirstDifferentCharacter) {
  EXPECT_EQ(common_prefix_length("abc", "abd"), 2u);
  EXPECT_EQ(common_prefix_length("ab", "abc"), 2u);
  EXPECT_EQ(common_prefix_length("a\u00e9", "a\u00e8"), 1u);  // never inside a character
}

struct ReshapeCase {
  const char* name;
  std::string text;
  std::size_t item;  // offset on the item's line
  bool nest;
  std::string expected;  // or the error
  bool fails = false;
};

TEST(ReshapeListItem, NestsUnderTheSiblingAndOutdentsToTheParent) {
  const ReshapeCase cases[] = {
      {"bullet sibling", "- a\n- b\n", 4, true, "- a\n  - b\n"},
      {"numbered sibling", "1. a\n2. b\n", 5, true, "1. a\n   2. b\n"},
      {"children move along", "- a\n- b\n  - c\n", 4, true, "- a\n  - b\n    - c\n"},
      {"tab-indented note", "- a\n\t- x\n- b\n", 9, true, "- a\n\t- x\n\t- b\n"},
      {"crlf kept", "- a\r\n- b\r\n", 5, true, "- a\r\n  - b\r\n"},
      {"first item", "- a\n- b\n", 0, true, "Nothing above to nest it under", true},
      {"not a list", "text\n", 0, true, "Not a list item", true},
      {"outdent to parent", "- a\n  - b\n    - c\n", 6, false, "- a\n- b\n  - c\n"},
      {"outdent top level", "- a\n", 0, false, "Already at the top level", true},
  };
  for (const auto& c : cases) {
    const auto r = reshape_list_item(c.text, c.item, c.nest, c.item);
    if (c.fails) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.expected) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(r->text, c.expected) << c.name;
    }
  }
}

TEST(ReshapeListItem, TheCaretStaysOnItsCharacter) {
  // Caret on the "b" of the second item; nesting adds two spaces in front.
  const auto r = reshape_list_item("- a\n- b\n", 4, true, 6);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text.substr(r->caret, 1), "b");
  EXPECT_EQ(r->text.substr(r->item, 2), "- ");
}

TEST(PlanNewBlock, ListItemsContinueWithTheirIndentation) {
  EXPECT_EQ(plan_new_block("- [x] done", false, "").initial_text, "- [ ] ");
  EXPECT_EQ(plan_new_block("3. three", false, "  ").initial_text, "  4. ");
  EXPECT_TRUE(plan_new_block("-", false, "").list_item);
  const NewBlockPlan plain = plan_new_block("-x not a list", false, "");
  EXPECT_FALSE(plain.list_item);
  EXPECT_EQ(plain.initial_text, "");
  EXPECT_FALSE(plan_new_block("- a", true, "").list_item);  // the front matter
}

}  // namespace
}  // namespace vesk
