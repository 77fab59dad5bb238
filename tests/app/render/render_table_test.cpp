// Tables in the buffer: tab-separated lines, header and row tags, wrapping
// of shrunk columns, spans and links placed after the tabs, and the cached
// tab-stop tags.
#include <gtest/gtest.h>

#include <map>

#include "app/render/render_state.hpp"
#include "render_fixture.hpp"

namespace vesk {
namespace {

using test::Rendered;

const TableTag* table_tag_at(const Rendered& r, int offset) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(r.buffer, &it, offset);
  for (const TableTag& t : r.tags->table_tags) {
    if (gtk_text_iter_has_tag(&it, t.text_tag.get())) return &t;
  }
  return nullptr;
}

int count_lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(RenderTable, TwoColumnsFitNaturally) {
  Rendered r("| a | b |\n|---|---|\n| c | d |\n\nafter\n");
  EXPECT_EQ(r.text, "a\tb\nc\td\nafter\n");
  EXPECT_TRUE(r.has(0, "table"));
  EXPECT_TRUE(r.has(0, "th"));
  EXPECT_TRUE(r.has(0, "row_end"));
  EXPECT_FALSE(r.has(0, "row_top"));
  EXPECT_FALSE(r.has(4, "th"));
  EXPECT_TRUE(r.has(4, "row_top"));
  EXPECT_TRUE(r.has(4, "gap"));
  EXPECT_FALSE(r.has(7, "table"));  // the line break has the stack's tags only

  ASSERT_EQ(r.doc.decorations.size(), 1u);
  const Decoration& d = r.doc.decorations[0];
  EXPECT_EQ(d.line_offsets, (std::vector<uint32_t>{0, 4}));
  EXPECT_EQ(d.start, 0);
  EXPECT_EQ(d.end, 7);
  ASSERT_TRUE(d.kind.table());

  ASSERT_EQ(r.tags->table_tags.size(), 1u);
  const TableTag& t = r.tags->table_tags[0];
  EXPECT_TRUE(t.used);
  EXPECT_EQ(table_tag_at(r, 0), &t);
  EXPECT_EQ(table_tag_at(r, 7), &t);
  EXPECT_EQ(table_tag_at(r, 8), nullptr);
  EXPECT_EQ(static_cast<int32_t>(d.kind.table()->width), t.width);
  EXPECT_EQ(t.width, t.natural_width);
  // One left stop after the first column and its gap; the key names it and the width.
  int stop = 0;
  ASSERT_EQ(sscanf(t.layout_key.c_str(), "Left%d|", &stop), 1) << t.layout_key;
  EXPECT_GT(stop, 28);
  EXPECT_EQ(t.layout_key, "Left" + std::to_string(stop) + "|" + std::to_string(t.width));

  ASSERT_EQ(r.doc.blocks.size(), 2u);
  EXPECT_EQ(r.doc.blocks[0].source_start, 0u);
  EXPECT_EQ(r.doc.blocks[0].buffer_end, 7);
}

TEST(RenderTable, AlignmentsMakeStops) {
  Rendered r("| n | v |\n|:-:|--:|\n| 1 | 22 |\n");
  EXPECT_EQ(r.text, "\tn\tv\n\t1\t22\n");
  ASSERT_EQ(r.tags->table_tags.size(), 1u);
  const std::string& key = r.tags->table_tags[0].layout_key;
  EXPECT_EQ(key.rfind("Center", 0), 0u) << key;
  EXPECT_NE(key.find(",Right"), std::string::npos) << key;
}

TEST(RenderTable, TableInsideACalloutStartsAtItsTextMargin) {
  // The same layout outside and inside a callout: two tags, the inner one
  // 18 px in, clear of the bar.
  Rendered r("| a | b |\n|---|---|\n\n> [!tip] T\n> | a | b |\n> |---|---|\n");
  ASSERT_EQ(r.tags->table_tags.size(), 2u);
  const TableTag& outside = r.tags->table_tags[0];
  const TableTag& inside = r.tags->table_tags[1];
  EXPECT_FALSE(outside.quoted);
  EXPECT_TRUE(inside.quoted);
  EXPECT_EQ(inside.layout_key, outside.layout_key + "|quote");
  int left = 0;
  g_object_get(outside.text_tag.get(), "left-margin", &left, nullptr);
  EXPECT_EQ(left, 143);
  g_object_get(inside.text_tag.get(), "left-margin", &left, nullptr);
  EXPECT_EQ(left, 161);
}

// A wide table of four columns with long cells was laid out for the whole
// window wherever it stood: in a callout it spilled out of the box, in a
// quote or a third-level item it began left of the text. It fits the room of
// what holds it now, at its text, and its columns wrap as they do for the
// window.
TEST(RenderTable, WideTableFitsTheRoomOfWhatHoldsIt) {
  const std::string table =
      "| Name | Address | What it says | Status |\n|---|---|---|---|\n"
      "| Alpha guide | https://example.com/docs/alpha/getting-started/installation-guide | A long sentence that "
      "explains how the first part is put together and used. | open |\n";
  const auto each_line = [&](std::string_view prefix) {
    std::string out;
    for (size_t at = 0; at < table.size();) {
      const size_t nl = table.find('\n', at);
      out += std::string(prefix) + table.substr(at, nl + 1 - at);
      at = nl + 1;
    }
    return out;
  };
  const struct {
    std::string_view holder;
    std::string note;
    int32_t inset, right;  // the holder's text right of the margin; kept clear on the right
  } cases[] = {
      {"callout", "> [!note] Links\n" + each_line("> "), 18, 16},
      {"quote", "> A quote.\n>\n" + each_line("> "), 18, 16},
      {"third-level item", "- one\n  - two\n    - three\n\n" + each_line("      "), 90, 0},
      {"item in a callout", "> [!tip] T\n> - one\n>\n" + each_line(">   "), 48, 16},
  };
  for (const int32_t width : {900, 1400}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.holder << " at " << width << " px");
      Rendered r;
      r.tags->view_width = width;
      r.tags->side_margin = (width - 693) / 2;
      r.render(c.note);
      ASSERT_EQ(r.tags->table_tags.size(), 1u);
      const TableTag& t = r.tags->table_tags[0];
      const int32_t room = width - 2 * r.tags->side_margin - c.inset - c.right;
      EXPECT_GT(t.natural_width, width - 2 * r.tags->side_margin);  // wider than the column
      EXPECT_LE(t.width, room);
      EXPECT_GT(t.width, room - 40);  // and uses it
      int left = 0;
      g_object_get(t.text_tag.get(), "left-margin", &left, nullptr);
      EXPECT_EQ(left, r.tags->side_margin + c.inset);
    }
  }
}

TEST(RenderTable, IdenticalLayoutsShareOneTag) {
  Rendered r("| a | b |\n|---|---|\n\npara\n\n| a | b |\n|---|---|\n");
  EXPECT_EQ(r.tags->table_tags.size(), 1u);
  r.render("| a | b |\n|---|---|\n\n| wider cell | b |\n|---|---|\n");
  ASSERT_EQ(r.tags->table_tags.size(), 2u);
  r.render("plain\n");
  EXPECT_FALSE(r.tags->table_tags[0].used);
  EXPECT_FALSE(r.tags->table_tags[1].used);
}

TEST(RenderTable, ShrunkColumnsWrap) {
  Rendered r;
  r.tags->view_width = 400;
  r.tags->side_margin = 150;
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  r.render("| k | v |\n|---|---|\n| key | " + words + "|\n");
  const TableTag& t = r.tags->table_tags.at(0);
  EXPECT_LE(t.width, 400 - 56);
  EXPECT_GT(t.natural_width, t.width);
  EXPECT_GT(count_lines(r.text), 3);
  // The first column's text stands on the row's first line only; its later lines start with the tab.
  size_t second = r.text.find('\n') + 1;
  EXPECT_EQ(r.text.substr(second, 4), "key\t");
  size_t third = r.text.find('\n', second) + 1;
  EXPECT_EQ(r.text[third], '\t');
  for (size_t at = third; at < r.text.size(); at = r.text.find('\n', at) + 1) EXPECT_EQ(r.text[at], '\t');
  EXPECT_EQ(r.doc.decorations.at(0).line_offsets.size(), 2u);
  EXPECT_FALSE(r.has(r.find("key"), "row_end"));
}

// The same cell text in one note as a header, a plain cell, a code span, a
// bold word and a shrunk column: each table is as wide as it is alone.
TEST(RenderTable, SameCellTextMeasuresByItsStyleAndWrapping) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "Wide text ";
  const std::vector<std::string> tables = {
      "| Wide text |\n|---|\n| w |\n",
      "| h |\n|---|\n| Wide text |\n",
      "| h |\n|---|\n| `Wide text` |\n",
      "| h |\n|---|\n| **Wide** text |\n",
      "| Wide | text |\n|---|---|\n| Wide text | " + words + "|\n",
  };
  auto widths = [](std::string_view note) {
    Rendered r;
    r.tags->view_width = 400;
    r.tags->side_margin = 150;
    r.render(note);
    std::vector<uint32_t> out;
    for (const Decoration& d : r.doc.decorations)
      if (d.kind.table()) out.push_back(d.kind.table()->width);
    return out;
  };
  std::string all;
  std::vector<uint32_t> alone;
  for (const std::string& t : tables) {
    all += t + "\npara\n\n";
    alone.push_back(widths(t).at(0));
  }
  EXPECT_EQ(widths(all), alone);
  EXPECT_GT(alone[0], alone[1]);  // bold header against the plain cell
  EXPECT_NE(alone[1], alone[2]);
  EXPECT_NE(alone[1], alone[3]);
}

TEST(RenderTable, BreaksAndEmptyCells) {
  Rendered r("| a |\n|---|\n| x<br>y |\n|   |\n");
  EXPECT_EQ(r.text, "a\nx\ny\n\u200b\n");
  EXPECT_FALSE(r.has(2, "row_end"));
  EXPECT_TRUE(r.has(4, "row_end"));
  EXPECT_EQ(r.doc.decorations.at(0).line_offsets, (std::vector<uint32_t>{0, 2, 6}));
  EXPECT_TRUE(r.has(6, "row_top"));
}

// White space written around a '<br>' showed: "a<br> b" put " b" on the
// cell's second line, a step right of the first. Each line of a cell stands
// at its text, as the cell itself does, with its styles and links on the
// same characters.
TEST(RenderTable, LinesAfterABreakStartAtTheirText) {
  struct Case {
    std::string row, shown;
    std::string styled, tag;  // text that starts with a character carrying `tag`
  };
  const Case cases[] = {
      {"| a<br> b |", "a\nb\n", "", ""},
      {"| a <br>  b |", "a\nb\n", "", ""},
      {"| a \t<br> <br> b |", "a\n\u200b\nb\n", "", ""},
      {"| x | a<br>  *b* c |", "x\ta\n\tb c\n", "b c", "em"},
      {"| *a <br> b* |", "a\nb\n", "b\n", "em"},
      {"| a<br> `c` d |", "a\nc d\n", "c d", "cellcode"},
      {"| a<br> [[Note]] x |", "a\nNote x\n", "Note", "wikilink"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const auto columns = std::count(c.row.begin(), c.row.end(), '|') - 1;
    std::string head = "|", rule = "|";
    for (int i = 0; i < columns; ++i) head += " h |", rule += "---|";
    Rendered r(head + "\n" + rule + "\n" + c.row + "\n");
    const std::string body = r.text.substr(r.text.find('\n') + 1);
    EXPECT_EQ(body, c.shown);
    if (c.tag.empty()) continue;
    const int at = r.find(c.styled, r.text.find('\n') + 1);
    EXPECT_TRUE(r.has(at, c.tag));
    EXPECT_FALSE(r.has(at - 1, c.tag));  // the line's start, or the text before the style
    if (c.tag == "wikilink") {
      ASSERT_EQ(r.doc.links.size(), 1u);
      EXPECT_EQ(r.doc.links[0].start, at);
    }
  }
  // A shrunk column wraps its lines, and the one after the break starts at its text too.
  Rendered r;
  r.tags->view_width = 400;
  r.tags->side_margin = 150;
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  r.render("| k | v |\n|---|---|\n| key | " + words + "<br>  last *line* |\n");
  EXPECT_LT(r.tags->table_tags.at(0).width, r.tags->table_tags.at(0).natural_width);
  EXPECT_NE(r.text.find("\tlast line\n"), std::string::npos) << r.text;
  EXPECT_TRUE(r.has(r.find("line\n"), "em"));
  EXPECT_FALSE(r.has(r.find("line\n") - 1, "em"));
}

TEST(RenderTable, SingleRowIsAllHeader) {
  Rendered r("| only | row |\n|---|---|\n");
  EXPECT_EQ(r.text, "only\trow\n");
  EXPECT_TRUE(r.has(0, "th"));
  EXPECT_TRUE(r.has(5, "th"));
}

TEST(RenderTable, SpansAndLinksLandAfterTheTabs) {
  Rendered r("| h | i |\n|---|---|\n| **b** `c` | x [[Note]] ~~s~~ *e* |\n");
  EXPECT_EQ(r.text, "h\ti\nb c\tx Note s e\n");
  int b = r.find("b"), c = r.find("c\t"), note = r.find("Note");
  EXPECT_TRUE(r.has(b, "strong"));
  EXPECT_TRUE(r.has(c, "cellcode"));
  EXPECT_FALSE(r.has(c, "code"));
  EXPECT_TRUE(r.has(note, "wikilink"));
  EXPECT_TRUE(r.has(note + 3, "wikilink"));
  EXPECT_FALSE(r.has(note + 4, "wikilink"));
  EXPECT_TRUE(r.has(r.find("s e"), "strike"));
  EXPECT_TRUE(r.has(r.find("e\n"), "em"));
  ASSERT_EQ(r.doc.links.size(), 1u);
  EXPECT_EQ(r.doc.links[0], (Link{LinkTarget{LinkTarget::Note{"Note", std::nullopt}}, note, note + 4}));
}

// A cell's style spans are found among the table's without a walk over all.
TEST(RenderTable, EachCellHasItsOwnSpans) {
  const std::vector<TableSpan> spans = {{0, 1, 0, 0, 0}, {0, 2, 0, 1, 1}, {0, 1, 1, 1, 3},
                                        {2, 3, 1, 1, 0}, {0, 1, 1, 2, 2}, {0, 4, 3, 0, 1}};
  const auto kinds = [&](size_t row, size_t column) {
    std::vector<int> out;
    for (const TableSpan& s : cell_spans_of(spans, row, column)) out.push_back(s.kind);
    return out;
  };
  EXPECT_EQ(kinds(0, 0), (std::vector<int>{0}));
  EXPECT_EQ(kinds(1, 1), (std::vector<int>{3, 0}));
  EXPECT_EQ(kinds(1, 2), (std::vector<int>{2}));
  EXPECT_EQ(kinds(3, 0), (std::vector<int>{1}));
  EXPECT_TRUE(kinds(1, 0).empty());
  EXPECT_TRUE(kinds(2, 0).empty());
  EXPECT_TRUE(kinds(9, 9).empty());
}

// The slant that the tags give the character at `offset`: the last of its
// tags that sets one decides, as GTK draws it.
PangoStyle style_at(const Rendered& r, int offset) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(r.buffer, &it, offset);
  PangoStyle style = PANGO_STYLE_NORMAL;
  GSList* tags = gtk_text_iter_get_tags(&it);  // lowest priority first
  for (GSList* l = tags; l; l = l->next) {
    gboolean set = FALSE;
    g_object_get(l->data, "style-set", &set, nullptr);
    if (set) g_object_get(l->data, "style", &style, nullptr);
  }
  g_slist_free(tags);
  return style;
}

// Inline code in an italic cell was slanted, where the same code in an
// italic paragraph stands upright: its letters leaned out of their cells and
// the dot of the "i" in "PhotoLibrary" was lost. In a cell, in a table held
// by a callout or a quote, and at the start of the emphasis, it is upright
// as in the paragraph; the words around it stay italic.
TEST(RenderTable, CodeInItalicCellsIsUprightAsInParagraphs) {
  const std::string cell = "*Only for iOS `Contacts`, `PhotoLibrary` and `Notifications`*";
  const std::string row = "| iOS | " + cell + " |\n";
  const std::string table = "| Platform | Note |\n|---|---|\n" + row;
  const auto each_line = [](std::string_view prefix, const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at) + 1;
      out += std::string(prefix) + text.substr(at, end - at);
      at = end;
    }
    return out;
  };
  const struct {
    std::string_view where;
    std::string note;
  } cases[] = {
      {"paragraph", cell + "\n"},
      {"table", table},
      {"table in a callout", "> [!note] Callout\n" + each_line("> ", table)},
      {"table in a quote", "> A quote.\n>\n" + each_line("> ", table)},
      {"code first", "| h |\n|---|\n| *`PhotoLibrary` and more* |\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Rendered r(c.note);
    const int code = r.find("PhotoLibrary");
    ASSERT_GE(code, 0);
    std::vector<PangoStyle> styles;
    for (int i = 0; i < 12; ++i) styles.push_back(style_at(r, code + i));
    EXPECT_EQ(styles, std::vector<PangoStyle>(12, PANGO_STYLE_NORMAL));
    EXPECT_EQ(style_at(r, r.find(" and", r.text.find("PhotoLibrary"))), PANGO_STYLE_ITALIC);
  }
}

// The table measured that code slanted too: a cell's code is measured as it
// is drawn, upright in italic text, also where the emphasis starts with it.
TEST(RenderTable, CellCodeIsMeasuredUpright) {
  Ref<PangoContext> ctx =
      Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  Ref<PangoLayout> layout = Ref<PangoLayout>::adopt(pango_layout_new(ctx.get()));
  PangoFontDescription* base = pango_font_description_from_string("sans-serif 12");
  // Spans as a cell collects them: the code ends, and is listed, before its emphasis.
  const struct {
    std::string_view text;
    std::vector<TableSpan> spans;
    size_t code;  // the code's first byte
  } cases[] = {
      {"Only for PhotoLibrary here", {{9, 21, 1, 0, 3}, {0, 26, 1, 0, 1}}, 9},
      {"PhotoLibrary here", {{0, 12, 1, 0, 3}, {0, 17, 1, 0, 1}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    layout_table_cell(c.spans, layout.get(), base, 1, 0, 17.0, c.text);
    std::map<size_t, PangoStyle> styles;  // each run's first byte and slant
    PangoLayoutIter* it = pango_layout_get_iter(layout.get());
    do {
      if (const PangoGlyphItem* run = pango_layout_iter_get_run_readonly(it)) {
        PangoFontDescription* font = pango_font_describe(run->item->analysis.font);
        styles[static_cast<size_t>(run->item->offset)] = pango_font_description_get_style(font);
        pango_font_description_free(font);
      }
    } while (pango_layout_iter_next_run(it));
    pango_layout_iter_free(it);
    ASSERT_TRUE(styles.count(c.code));
    EXPECT_EQ(styles[c.code], PANGO_STYLE_NORMAL);
    EXPECT_NE(styles.rbegin()->second, PANGO_STYLE_NORMAL);  // " here" stays italic
  }
  pango_font_description_free(base);
}

TEST(RenderTable, LinksInsideATableComeWhenItEnds) {
  Rendered r("[a](x:1)\n\n| [b](x:2) |\n|---|\n\n[c](x:3)\n");
  ASSERT_EQ(r.doc.links.size(), 3u);
  EXPECT_EQ(r.doc.links[1].target, (LinkTarget{LinkTarget::Url{"x:2"}}));
  EXPECT_TRUE(r.has(r.doc.links[1].start, "link"));
}

}  // namespace
}  // namespace vesk
