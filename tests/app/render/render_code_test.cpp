// Code blocks: the box tags on their first and last lines, colours through
// the highlighter, and the decoration with the fence's info string.
#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace vesk {
namespace {

using test::Rendered;

// Looks at characters from start up to but not including end and stops at the first tag whose name
// begins with "syn:". True therefore means some colour in the range, not colour throughout.
bool has_syntax_tag(const Rendered& r, int start, int end) {
  for (int i = start; i < end; ++i) {
    for (const std::string& name : r.tags_at(i)) {
      if (name.rfind("syn:", 0) == 0) return true;
    }
  }
  return false;
}

TEST(RenderCode, FencedYamlIsColoured) {
  Rendered r("```yaml\nkey: value # note\nlist: [1, 2]\n```\n");
  EXPECT_EQ(r.text, "key: value # note\nlist: [1, 2]\n");
  EXPECT_TRUE(has_syntax_tag(r, 0, 30));
  EXPECT_TRUE(r.has(0, "codeblock"));
  ASSERT_EQ(r.doc.decorations.size(), 1u);
  // The first line takes 0..16 with its break at 17, the second 18..29 with its break at 30. The
  // decoration ends at 30, before that last break, as does the block.
  EXPECT_EQ(r.doc.decorations[0], (Decoration{{}, DecorationKind{DecorationKind::CodeBlock{"yaml"}}, 0, 30}));
  // First line: box_top without its line break; last line: box_bottom likewise.
  EXPECT_TRUE(r.has(0, "box_top"));
  EXPECT_TRUE(r.has(16, "box_top"));
  EXPECT_FALSE(r.has(17, "box_top"));
  EXPECT_FALSE(r.has(16, "box_bottom"));
  EXPECT_TRUE(r.has(18, "box_bottom"));
  EXPECT_TRUE(r.has(29, "box_bottom"));
  EXPECT_FALSE(r.has(30, "box_bottom"));
  ASSERT_EQ(r.doc.blocks.size(), 1u);
  EXPECT_EQ(r.doc.blocks[0].buffer_end, 30);
}

TEST(RenderCode, IndentedBlockHasNoLabelNorColours) {
  Rendered r("para\n\n    let x = 1;\n");
  EXPECT_EQ(r.text, "para\nlet x = 1;\n");
  ASSERT_EQ(r.doc.decorations.size(), 1u);
  EXPECT_EQ(r.doc.decorations[0].kind, (DecorationKind{DecorationKind::CodeBlock{""}}));
  // "para" and its break fill 0..4, so the ten characters of code are at 5..14.
  EXPECT_FALSE(has_syntax_tag(r, 5, 15));
}

TEST(RenderCode, OneLineCarriesBothBoxTags) {
  // The only line is both first and last. The info string keeps its inner double space but loses
  // the leading one, and %% inside code is plain text.
  Rendered r("~~~ text  more words\nx = 1 %%not a comment%%\n~~~\n");
  EXPECT_EQ(r.text, "x = 1 %%not a comment%%\n");
  EXPECT_TRUE(r.has(0, "box_top"));
  EXPECT_TRUE(r.has(0, "box_bottom"));
  EXPECT_EQ(r.doc.decorations.at(0).kind, (DecorationKind{DecorationKind::CodeBlock{"text  more words"}}));
}

TEST(RenderCode, CodeInsideAListItemKeepsTheItemTags) {
  Rendered r("- item\n\n  ```\n  code\n  ```\n");
  EXPECT_EQ(r.text, "\u2022  item\ncode\n");
  int code = r.find("code");
  EXPECT_TRUE(r.has(code, "codeblock"));
  EXPECT_TRUE(r.has(code, "li0"));
  ASSERT_EQ(r.doc.blocks.size(), 1u);
  // The code belongs to the item's block, which ends after the four letters of "code" and before
  // their line break.
  EXPECT_EQ(r.doc.blocks[0].buffer_end, code + 4);
}

}  // namespace
}  // namespace vesk
