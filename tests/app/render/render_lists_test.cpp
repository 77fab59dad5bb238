// Lists, task boxes, quotes and callouts in the buffer.
#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace vesk {
namespace {

using test::Rendered;
using Names = std::set<std::string>;

TEST(RenderLists, BulletItems) {
  Rendered r("- a\n- b\n");
  EXPECT_EQ(r.text, "\u2022  a\n\u2022  b\n");
  EXPECT_EQ(r.tags_at(0), (Names{"body", "li0", "li", "bullet"}));
  EXPECT_EQ(r.tags_at(3), (Names{"body", "li0", "li"}));
  EXPECT_EQ(r.tags_at(4), (Names{"body", "li0"}));  // the line break: the stack's tags only
  EXPECT_EQ(r.tags_at(8), (Names{"body", "li0", "li", "gap"}));
}

TEST(RenderLists, OrderedNumbersPadToThree) {
  Rendered r("9. a\n10. b\n");
  EXPECT_EQ(r.text, "9. a\n10.b\n");
  EXPECT_TRUE(r.has(0, "bullet"));
}

TEST(RenderLists, Tasks) {
  std::string note = "- [x] done\n- [ ] open\n";
  Rendered r(note);
  EXPECT_EQ(r.text, "   done\n   open\n");
  EXPECT_EQ(r.tags_at(0), (Names{"body", "li0", "li", "bullet"}));
  EXPECT_TRUE(r.has(3, "done"));
  EXPECT_FALSE(r.has(r.find("open"), "done"));
  ASSERT_EQ(r.doc.tasks.size(), 2u);
  EXPECT_EQ(r.doc.tasks[0], (TaskMark{3, 0, 1}));
  EXPECT_EQ(r.doc.tasks[1], (TaskMark{14, 8, 0}));
  EXPECT_EQ(note[r.doc.tasks[0].source_offset], 'x');
}

TEST(RenderLists, DoneStopsAtANestedItem) {
  Rendered r("- [x] a\n  - b\n- [x] c\n\n  more\n");
  EXPECT_EQ(r.text, "   a\n\u2022  b\n   c\nmore\n");
  EXPECT_TRUE(r.has(r.find("a"), "done"));
  EXPECT_FALSE(r.has(r.find("b"), "done"));
  EXPECT_TRUE(r.has(r.find("c"), "done"));
  EXPECT_TRUE(r.has(r.find("more"), "done"));  // a later paragraph of the same item
  ASSERT_EQ(r.doc.tasks.size(), 2u);
  EXPECT_EQ(r.doc.tasks[1].buffer_offset, r.find("   c"));
}

TEST(RenderLists, OrderedTasksShowNoNumbers) {
  Rendered r("1. [ ] a\n2. b\n");
  EXPECT_EQ(r.text, "   a\n1. b\n");
}

TEST(RenderLists, TaskOffsetsMapBackThroughComments) {
  std::string note = "%%c%% x\n\n- [ ] a %%d%%\n- [x] b\n";
  Rendered r(note);
  ASSERT_EQ(r.doc.tasks.size(), 2u);
  EXPECT_EQ(note[r.doc.tasks[0].source_offset], ' ');
  EXPECT_EQ(r.doc.tasks[0].source_offset, note.find("[ ]") + 1);
  EXPECT_EQ(r.doc.tasks[1].source_offset, note.find("[x]") + 1);
}

// A tight item has no paragraph end: another block of the item must still
// start on its own line, and the item's text line keeps "li".
TEST(RenderLists, BlockAfterTightItemTextStartsANewLine) {
  const struct {
    std::string_view note, text;
  } cases[] = {
      {"- a\n  > b\n- c\n", "\u2022  a\nb\n\u2022  c\n"},
      {"- a\n  ```\n  code\n  ```\n- c\n", "\u2022  a\ncode\n\u2022  c\n"},
      {"- a\n  # h\n- c\n", "\u2022  a\nh\n\u2022  c\n"},
      {"- a\n  ***\n- c\n", "\u2022  a\n\u00b7   \u00b7   \u00b7\n\u2022  c\n"},
      {"- a\n  <div>x</div>\n- c\n", "\u2022  a\n<div>x</div>\n\u2022  c\n"},
      {"- > q\n- c\n", "\u2022  q\n\u2022  c\n"},  // no text before the quote: no empty line
  };
  for (const auto& c : cases) {
    Rendered r(c.note);
    EXPECT_EQ(r.text, c.text) << c.note;
    EXPECT_TRUE(r.has(3, "li")) << c.note;
  }
}

TEST(RenderLists, NestedItems) {
  Rendered r("- a\n  - b\n");
  EXPECT_EQ(r.text, "\u2022  a\n\u2022  b\n");
  EXPECT_TRUE(r.has(3, "li0"));
  EXPECT_TRUE(r.has(3, "li"));
  EXPECT_TRUE(r.has(5, "li1"));
}

TEST(RenderLists, PlainQuote) {
  Rendered r("> quoted\n");
  EXPECT_EQ(r.text, "quoted\n");
  EXPECT_EQ(r.tags_at(0), (Names{"body", "quote", "gap"}));
  EXPECT_TRUE(r.doc.decorations.empty());
}

TEST(RenderLists, Callout) {
  Rendered r("> [!warning] Careful\n> Body *text*\n");
  EXPECT_EQ(r.text, "Careful\nBody text\n");
  EXPECT_EQ(r.tags_at(0), (Names{"body", "callout_title", "c_orange", "box_top"}));
  EXPECT_EQ(r.tags_at(7), (Names{"body", "callout_title"}));
  EXPECT_EQ(r.tags_at(8), (Names{"body", "callout", "gap", "box_bottom"}));
  EXPECT_TRUE(r.has(r.find("text"), "em"));
  ASSERT_EQ(r.doc.decorations.size(), 1u);
  EXPECT_EQ(r.doc.decorations[0], (Decoration{{}, DecorationKind{DecorationKind::Callout{"orange"}}, 0, 17}));
  EXPECT_TRUE(r.doc.folds.empty());
  ASSERT_EQ(r.doc.blocks.size(), 1u);
  EXPECT_EQ(r.doc.blocks[0].fold, std::nullopt);
  EXPECT_EQ(r.doc.blocks[0].buffer_end, 17);
}

TEST(RenderLists, CalloutTitles) {
  EXPECT_EQ(Rendered("> [!note]\n> body\n").text, "Note\nbody\n");
  // The title is read on its own: a footnote defined elsewhere is not known there.
  EXPECT_EQ(Rendered("> [!note] **Bold** [link](x:y) ![i](p.png)[^1]\n> body\n\n[^1]: f\n").visible(),
            "Bold link \u25a3 p.png[^1]\nbody\n[1]  f\n");
  Rendered custom("> [!custom] x\n");
  EXPECT_TRUE(custom.has(0, "c_blue"));
  EXPECT_EQ(Rendered("> [!note\n> x]\n").text, "[!note\nx]\n");
  EXPECT_EQ(Rendered(std::string("> [!note] a\0b\n> c\n", 18)).text, "a\ufffdb\nc\n");
}

TEST(RenderLists, CalloutTitleFormattingKeepsTheTitleStyle) {
  Rendered r("> [!tip]- **Bold** *it* `c` [site](http://x) [[Note|wiki]] ==hl== #tag\n> body\n");
  EXPECT_EQ(r.visible(), "\u25b8 Bold it \u202fc\u202f site wiki \u202fhl\u202f #tag\n");
  for (std::string_view word : {"Bold", "it", "c\u202f", "site", "wiki", "hl", "#tag"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(r.has(r.find(word), "callout_title"));
    EXPECT_TRUE(r.has(r.find(word), "c_cyan"));
  }
  EXPECT_TRUE(r.has(r.find("Bold"), "strong"));
  EXPECT_FALSE(r.has(r.find(" it"), "strong"));
  EXPECT_TRUE(r.has(r.find("it "), "em"));
  EXPECT_TRUE(r.has(r.find("c\u202f"), "code"));
  EXPECT_TRUE(r.has(r.find("site"), "link"));
  EXPECT_TRUE(r.has(r.find("wiki"), "wikilink"));
  EXPECT_TRUE(r.has(r.find("hl"), "hl"));
  EXPECT_TRUE(r.has(r.find("#tag"), "tag"));
  // Links in a title can be followed like any other.
  ASSERT_EQ(r.doc.links.size(), 2u);
  EXPECT_EQ(r.doc.links[0].start, r.find("site"));
  EXPECT_EQ(r.doc.links[0].end, r.find("site") + 4);
  EXPECT_EQ(r.doc.links[1].start, r.find("wiki"));
  EXPECT_EQ(r.doc.links[1].target, parse_link_target(LinkKind::Wikilink, "Note"));
  // The body starts clean: nothing of the title's styles leaks into it.
  EXPECT_EQ(r.tags_at(r.find("body")), (Names{"body", "callout", "gap", "box_bottom", "hidden"}));

  // What would start a block of its own stays the title's text; a title that
  // shows nothing falls back to the type's name.
  EXPECT_EQ(Rendered("> [!note] # not a heading\n").text, "# not a heading\n");
  EXPECT_EQ(Rendered("> [!note] - not a list\n").text, "- not a list\n");
  EXPECT_EQ(Rendered("> [!note]**tight**\n").text, "tight\n");
  EXPECT_EQ(Rendered("> [!warning] <!-- hidden -->\n").text, "Warning\n");
  EXPECT_EQ(Rendered("> [!note] a \\*b\\* &amp; c\n").text, "a *b* & c\n");
}

TEST(RenderLists, ListsAndCodeInsideQuotesAndCallouts) {
  // Inside a quote or callout, lists and code get margins from its text
  // margin on top of their own tags; outside they don't.
  Rendered r("> [!tip] T\n> - a\n>   - [ ] b\n>\n> ```js\n> x\n> ```\n\n- c\n\n```\ny\n```\n");
  EXPECT_EQ(r.text, "T\n\u2022  a\n   b\nx\n\u2022  c\ny\n");
  EXPECT_TRUE(r.has(r.find("a\n"), "li0"));
  EXPECT_TRUE(r.has(r.find("a\n"), "quote_li0"));
  EXPECT_TRUE(r.has(r.find("b\n"), "li1"));
  EXPECT_TRUE(r.has(r.find("b\n"), "quote_li1"));
  EXPECT_TRUE(r.has(r.find("x\n"), "codeblock"));
  EXPECT_TRUE(r.has(r.find("x\n"), "quote_code"));
  EXPECT_FALSE(r.has(r.find("c\n"), "quote_li0"));
  EXPECT_FALSE(r.has(r.find("y\n"), "quote_code"));
  Rendered quote("> - a\n");
  EXPECT_TRUE(quote.has(quote.find("a"), "quote_li0"));
}

TEST(RenderLists, BlocksAfterAnItemsFirstLineStandAtItsText) {
  // A later paragraph, quote, callout, code block or table of an item gets
  // the margins of the item's text plus its own, by depth and quoting; the
  // item's first line and nested items keep their depth tags alone.
  Rendered r("- a\n  ```\n  code a\n  ```\n\n  para b\n\n  > quote c\n\n  > [!tip] T\n  > tip body\n\n"
             "  | h |\n  |---|\n  | cell |\n\n  - nested\n\n    nested para\n\n    ```\n    code d\n    ```\n\n"
             "> - q\n>\n>   ```\n>   code e\n>   ```\n\n- > [!note] N\n  > note body\n");
  const struct {
    std::string_view text, tag;
  } lines[] = {
      {"code a", "li0_code"},        {"para b", "li0_text"},        {"quote c", "quote_li0_text"},
      {"T\n", "quote_li0_text"},     {"tip body", "quote_li0_text"}, {"nested para", "li1_text"},
      {"code d", "li1_code"},        {"code e", "quote_li0_code"},
      // A callout begun after an item's bullet: its body stands at the item's text.
      {"note body", "li0_text"},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.text);
    ASSERT_GE(r.find(l.text), 0);
    EXPECT_TRUE(r.has(r.find(l.text), l.tag));
  }
  for (std::string_view first : {"a\n", "nested\n", "q\n", "N\n"}) {
    SCOPED_TRACE(first);
    for (const char* kind : {"text", "code"})
      for (const char* quoted : {"", "quote_"})
        for (int d = 0; d < 4; ++d)
          EXPECT_FALSE(r.has(r.find(first), std::string(quoted) + "li" + std::to_string(d) + "_" + kind));
  }
  // Boxes start at the item's text: 30 pixels a level at 17-pixel text, and
  // 18 more inside a quote.
  std::vector<std::pair<int32_t, int32_t>> boxes;  // start, indent
  for (const Decoration& d : r.doc.decorations)
    if (!d.kind.table()) boxes.emplace_back(d.start, d.indent);
  EXPECT_EQ(boxes, (std::vector<std::pair<int32_t, int32_t>>{{r.find("code a"), 30},
                                                              {r.find("T\n"), 30},
                                                              {r.find("code d"), 60},
                                                              {r.find("code e"), 48},
                                                              {r.find("N\n"), 0}}));
  ASSERT_EQ(r.tags->table_tags.size(), 1u);
  EXPECT_EQ(r.tags->table_tags[0].item_indent, 30);
  EXPECT_FALSE(r.tags->table_tags[0].quoted);
  int margin = 0;
  g_object_get(r.tags->table_tags[0].text_tag.get(), "left-margin", &margin, nullptr);
  EXPECT_EQ(margin, 143 + 30);
}

TEST(RenderLists, KeptLineBreaksInAnItemStayInItsParagraph) {
  // A line separator breaks the line without starting a GTK paragraph, so
  // the next line hangs under the item's text rather than at its bullet.
  Rendered r("- one\n  two\n- three\\\n  four\n\npara\nnext\n");
  EXPECT_EQ(r.text, "\u2022  one\u2028two\n\u2022  three\u2028four\npara\nnext\n");
  EXPECT_TRUE(r.has(r.find("two"), "li0"));
  EXPECT_TRUE(r.has(r.find("two"), "li"));
  ASSERT_EQ(r.doc.blocks.size(), 3u);
  EXPECT_EQ(r.doc.blocks[0].buffer_end, r.find("\n\u2022  three"));
}

TEST(RenderLists, CalloutInAListItem) {
  Rendered r("- > [!tip] T\n  > b\n- c\n");
  EXPECT_EQ(r.text, "\u2022  T\nb\n\u2022  c\n");
  ASSERT_EQ(r.doc.decorations.size(), 1u);
  EXPECT_EQ(r.doc.decorations[0].start, 3);
  ASSERT_EQ(r.doc.blocks.size(), 2u);
  EXPECT_EQ(r.doc.blocks[0].buffer_start, 0);
}

TEST(RenderLists, EmptyFirstParagraphAddsNoLineBreak) {
  Rendered r("> [!tip] T\n>\n> body\n");
  EXPECT_EQ(r.text, "T\nbody\n");
}

TEST(RenderLists, ClosedFold) {
  Rendered r("> [!FAQ]- Why\n> Because.\n\nafter\n");
  EXPECT_EQ(r.text, "\u25b8 Why\nBecause.\nafter\n");
  EXPECT_EQ(r.visible(), "\u25b8 Why\nafter\n");
  ASSERT_EQ(r.doc.folds.size(), 1u);
  EXPECT_EQ(r.doc.folds[0], (Fold{0, 6, 15, 0}));
  EXPECT_TRUE(r.has(0, "c_orange"));
  EXPECT_TRUE(r.has(6, "hidden"));
  EXPECT_TRUE(r.has(0, "box_bottom"));
  EXPECT_FALSE(r.has(5, "box_bottom"));
  ASSERT_EQ(r.doc.blocks.size(), 2u);
  EXPECT_EQ(r.doc.blocks[0].fold, std::optional<size_t>(0));
  EXPECT_EQ(r.doc.blocks[1].fold, std::nullopt);
  EXPECT_EQ(r.doc.decorations[0].end, 14);
}

// Each top-level callout's block gets its own fold; a plain quote gets none,
// even when a callout opens it; nested and listed callouts make no blocks of
// their own, and each callout's box ends with its body.
TEST(RenderLists, BlocksFindTheirFoldsAmongMany) {
  Rendered r(
      "> [!note]- A\n> a\n\n"           // fold 0, block 0
      "> [!tip] B\n> b\n\n"             // no fold, block 1
      "> > [!faq]- C\n> > c\n\n"        // fold 1 opens plain quote block 2, which takes none
      "> [!bug]+ D\n> d\n>\n> > [!tip]- E\n> > e\n\n"  // folds 2 and 3, block 3
      "- item\n\n  > [!note]- F\n  > f\n\n"  // fold 4 inside an item: no quote block
      "para\n\n"
      "> [!note]- G\n> g\n");  // fold 5
  ASSERT_EQ(r.doc.folds.size(), 6u);
  std::vector<std::optional<size_t>> folds;
  for (const Block& b : r.doc.blocks) folds.push_back(b.fold);
  EXPECT_EQ(folds, (std::vector<std::optional<size_t>>{0, std::nullopt, std::nullopt, 2, std::nullopt, std::nullopt, 5}));
  for (size_t i : {0u, 3u, 6u})
    EXPECT_EQ(r.doc.folds[*r.doc.blocks[i].fold].title_offset, r.doc.blocks[i].buffer_start) << i;
  // D's box reaches past E's, which ends with its own body.
  std::vector<const Decoration*> callouts;
  for (const Decoration& d : r.doc.decorations)
    if (d.kind.callout()) callouts.push_back(&d);
  ASSERT_EQ(callouts.size(), 7u);
  EXPECT_EQ(callouts[3]->start, r.doc.folds[2].title_offset);
  EXPECT_EQ(callouts[4]->start, r.doc.folds[3].title_offset);
  EXPECT_EQ(callouts[4]->end + 1, r.doc.folds[3].body_end);
  EXPECT_EQ(callouts[3]->end, callouts[4]->end);
  EXPECT_EQ(callouts[3]->end + 1, r.doc.folds[2].body_end);
}

TEST(RenderLists, OpenFold) {
  Rendered r("> [!tip]+ Open\n> Body\n");
  EXPECT_EQ(r.text, "\u25be Open\nBody\n");
  ASSERT_EQ(r.doc.folds.size(), 1u);
  EXPECT_EQ(r.doc.folds[0], (Fold{0, 7, 12, 1}));
  EXPECT_FALSE(r.has(7, "hidden"));
  EXPECT_TRUE(r.has(7, "box_bottom"));
}

}  // namespace
}  // namespace vesk
