// Buffer text and blocks of whole notes: the block rule, list items as
// blocks, comments mapped back, and the word count.
#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace vesk {

// Found by argument lookup, so it stays outside the anonymous namespace.
void PrintTo(const Block& b, std::ostream* os) {
  *os << "{src " << b.source_start << ".." << b.source_end << " sub " << b.subtree_source_end
      << ", buf " << b.buffer_start << ".." << b.buffer_end << " sub " << b.subtree_buffer_end
      << (b.fold ? ", fold" : "") << (b.front_matter ? ", front matter" : "") << "}";
}

namespace {

using test::Rendered;

// A block with no nested block of its own: both subtree ends repeat its own ends. The values are
// positional, with the subtree's buffer end before its source end, so a reordering of Block's
// fields must be followed here. Buffer offsets count characters, which makes a bullet one.
Block block(uint64_t ss, uint64_t se, int32_t bs, int32_t be) {
  return Block{std::nullopt, ss, se, be, se, bs, be, 0};
}
// An item with nested items keeps its own ends apart from those of its subtree. In nested_list the
// outer item covers source 0..4 and buffer 0..4, while its subtree reaches source 10 and buffer 9,
// where item b ends.
Block tree(uint64_t ss, uint64_t se, int32_t bs, int32_t be, int32_t sub_be, uint64_t sub_se) {
  return Block{std::nullopt, ss, se, sub_be, sub_se, bs, be, 0};
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string note;
  std::string text;
  std::vector<Block> blocks;
};

class RenderBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(RenderBlocks, TextAndBlocks) {
  const Case& c = GetParam();
  Rendered r(c.note);
  EXPECT_EQ(r.text, c.text);
  // Comparing whole vectors fixes the number and order of blocks as well as their ranges; a
  // mismatch is printed through PrintTo.
  EXPECT_EQ(r.doc.blocks, c.blocks);
}

// Buffer ends leave out the block's line break, so a block that shows nothing ends one before its
// start, as in 0..-1. A comment ahead of an item counts as that item's source: in
// comment_between_tight_items the second block starts at 4, where the %% is, not at the dash at 9.
// Items inside a quote or footnote make no blocks of their own; items_in_quote is one block over
// both lines.
INSTANTIATE_TEST_SUITE_P(
    Notes, RenderBlocks,
    ::testing::Values(
        Case{"empty", "", "", {}},
        Case{"paragraph", "Hello world\n", "Hello world\n", {block(0, 12, 0, 11)}},
        Case{"two_paragraphs", "a\n\nb", "a\nb\n", {block(0, 2, 0, 1), block(3, 4, 2, 3)}},
        Case{"comment_inside", "a %%x%% b\n", "a b\n", {block(0, 10, 0, 3)}},
        Case{"comment_spans_lines", "a %%x\ny%% b\n\nc\n", "a\nb\nc\n",
             {block(0, 12, 0, 3), block(13, 15, 4, 5)}},
        Case{"comment_between_tight_items", "- a\n%%x%%- b\n", "\u2022  a\n\u2022  b\n",
             {block(0, 4, 0, 4), block(4, 13, 5, 9)}},
        Case{"heading_and_comment", "# Title %%x%%\n\n**bold** text", "Title\nbold text\n",
             {block(0, 14, 0, 5), block(15, 28, 6, 15)}},
        Case{"nested_list", "- a\n  - b\n- c\n", "\u2022  a\n\u2022  b\n\u2022  c\n",
             {tree(0, 4, 0, 4, 9, 10), block(6, 10, 5, 9), block(10, 14, 10, 14)}},
        Case{"nested_twice", "- a\n  - b\n    - c\n", "\u2022  a\n\u2022  b\n\u2022  c\n",
             {tree(0, 4, 0, 4, 14, 18), tree(6, 10, 5, 9, 14, 18), block(14, 18, 10, 14)}},
        Case{"item_starts_with_list", "- - a\n", "\u2022  \u2022  a\n",
             {tree(0, 2, 0, 2, 7, 6), block(2, 6, 3, 7)}},
        Case{"nested_list_on_an_indented_item_line", "- a\n * - b\n", "\u2022  a\n\u2022  \u2022  b\n",
             {block(0, 4, 0, 4), tree(5, 7, 5, 7, 12, 11), block(7, 11, 8, 12)}},
        Case{"items_in_quote", "> - a\n> - b\n", "\u2022  a\n\u2022  b\n", {block(0, 12, 0, 9)}},
        Case{"footnote", "Text[^1]\n\n[^1]: See the appendix.\n", "Text[1]\n[1]  See the appendix.\n",
             {block(0, 9, 0, 7), block(10, 34, 8, 30)}},
        Case{"items_in_footnote", "[^n]: - a\n", "[n]  \u2022  a\n", {block(0, 10, 0, 9)}},
        Case{"rule", "a\n\n---\n\nb\n", "a\n\u00b7   \u00b7   \u00b7\nb\n",
             {block(0, 2, 0, 1), block(3, 7, 2, 11), block(8, 10, 12, 13)}},
        Case{"rule_in_item", "- a\n\n  ***\n", "\u2022  a\n\u00b7   \u00b7   \u00b7\n", {block(0, 11, 0, 14)}},
        Case{"empty_code_block", "```\n```\n\nx\n", "x\n", {block(0, 7, 0, -1), block(9, 11, 0, 1)}},
        Case{"empty_paragraph", "[](x)\n\ny\n", "y\n", {block(0, 6, 0, -1), block(7, 9, 0, 1)}},
        Case{"empty_item", "-\n- b\n", "\u2022  b\n", {block(0, 2, 0, -1), block(2, 6, 0, 4)}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(RenderBlocksDetail, WordCountRunsOverTheFullNote) {
  EXPECT_EQ(Rendered("").doc.word_count, 0u);
  // The count is taken from the raw note: the marker #, Title, the comment %%x%%, **bold** and
  // text make 5. Below, both front matter fences and the list dash count too.
  EXPECT_EQ(Rendered("# Title %%x%%\n\n**bold** text").doc.word_count, 5u);
  EXPECT_EQ(Rendered("---\ntitle: a b\n---\n- item\n").doc.word_count, 7u);
}

// The 11 characters of text are at 0..10 and the line break is at 11. The gap tag stops before the
// break, while body covers it as well.
TEST(RenderBlocksDetail, ParagraphGapAndBody) {
  Rendered r("Hello world\n");
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(r.has(i, "gap")) << i;
  EXPECT_FALSE(r.has(11, "gap"));
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(r.has(i, "body")) << i;
}

TEST(RenderBlocksDetail, HeadingsAreRecordedWithoutHiddenText) {
  Rendered r("# One `x`\n\n### Three ![alt](p.png)\n\n####### not\n\n###### Six\n");
  // Seven # signs are no heading in CommonMark, so that line stays a paragraph and three headings
  // remain of the four candidates.
  ASSERT_EQ(r.doc.headings.size(), 3u);
  EXPECT_EQ(r.doc.headings[0], (Heading{"One \u202fx\u202f", 0, 1}));
  // The alt text is in the buffer only as hidden text, so the recorded heading has just the mark
  // and the file name.
  EXPECT_EQ(r.doc.headings[1].text, "Three \u25a3 p.png");
  EXPECT_EQ(r.doc.headings[1].level, 3);
  EXPECT_EQ(r.doc.headings[2].level, 6);
  int x = r.find("x");
  EXPECT_TRUE(r.has(x, "h1"));
  EXPECT_TRUE(r.has(x, "code"));
  EXPECT_TRUE(r.has(r.find("\n"), "h1"));  // the line break carries the heading tag
  EXPECT_FALSE(r.has(0, "gap"));
  // A level 6 heading is drawn with the h3 tag, though its recorded level stays 6.
  EXPECT_TRUE(r.has(r.find("Six"), "h3"));
}

TEST(RenderBlocksDetail, FrontMatterIsOneLineAndFlaggedBlock) {
  std::string note = "---\ntitle: My note\ntags: [a, #b]\naliases:\n  - x\n  - y\n---\n# H\n";
  Rendered r(note);
  // The entries share one line, four spaces apart. Each tag is shown with a single #, whether the
  // note wrote one (#b) or not (a).
  EXPECT_EQ(r.text, "title My note    tags #a #b    aliases x y\nH\n");
  EXPECT_TRUE(r.has(0, "meta"));
  EXPECT_FALSE(r.has(r.find("\n"), "meta"));
  ASSERT_EQ(r.doc.blocks.size(), 2u);
  EXPECT_EQ(r.doc.blocks[0].front_matter, 1);
  EXPECT_EQ(r.doc.blocks[0].source_start, 0u);
  // The search finds the closing fence, as the opening one is followed by the title. Adding 3
  // gives the end of its dashes, so the block's source leaves out the line break after them.
  EXPECT_EQ(r.doc.blocks[0].source_end, note.find("---\n# H") + 3);
  EXPECT_EQ(r.doc.blocks[1].front_matter, 0);

  // Front matter without entries writes nothing, yet its flagged block must still be there to
  // stand for that part of the source.
  Rendered only("---\n---\n");
  EXPECT_EQ(only.text, "");
  ASSERT_EQ(only.doc.blocks.size(), 1u);
  EXPECT_EQ(only.doc.blocks[0].front_matter, 1);
}

}  // namespace
}  // namespace vesk
