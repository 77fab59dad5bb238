// Inline content in the buffer: highlights, #tags, code, links, embeds,
// media, footnote references, line breaks and raw HTML.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>

#include "render_fixture.hpp"

namespace vesk {
namespace {

using test::Rendered;
using Names = std::set<std::string>;

TEST(RenderInline, HighlightPadsAndTags) {
  Rendered r("a ==b== c\n");
  EXPECT_EQ(r.text, "a \u202fb\u202f c\n");
  EXPECT_EQ(r.tags_at(0), (Names{"body", "gap"}));
  EXPECT_EQ(r.tags_at(2), (Names{"body", "gap", "hl", "pad"}));
  EXPECT_EQ(r.tags_at(3), (Names{"body", "gap", "hl"}));
  EXPECT_EQ(r.tags_at(4), (Names{"body", "gap", "hl", "pad"}));
  EXPECT_EQ(r.tags_at(5), (Names{"body", "gap"}));
}

TEST(RenderInline, MarksWithoutPartnerShowAsWritten) {
  for (std::string note : {"x == y\n", "a===b===\n", "==b\n"}) {
    EXPECT_EQ(Rendered(note).text, note);
  }
}

TEST(RenderInline, TagInsideHighlight) {
  Rendered r("==a #b c==\n");
  EXPECT_EQ(r.text, "\u202fa #b c\u202f\n");
  EXPECT_EQ(r.tags_at(1), (Names{"body", "gap", "hl"}));
  EXPECT_EQ(r.tags_at(3), (Names{"body", "gap", "hl", "tag"}));
  EXPECT_EQ(r.tags_at(4), (Names{"body", "gap", "hl", "tag"}));
  EXPECT_EQ(r.tags_at(5), (Names{"body", "gap", "hl"}));
}

TEST(RenderInline, Hashtags) {
  Rendered r("C# and #tag (#x) a#b #12\n");
  EXPECT_EQ(r.text, "C# and #tag (#x) a#b #12\n");
  EXPECT_FALSE(r.has(1, "tag"));
  EXPECT_TRUE(r.has(r.find("#tag"), "tag"));
  EXPECT_TRUE(r.has(r.find("#x"), "tag"));
  EXPECT_FALSE(r.has(r.find("x)") + 1, "tag"));
  EXPECT_FALSE(r.has(r.find("#b"), "tag"));
  EXPECT_FALSE(r.has(r.find("#12"), "tag"));
}

// A '#' inside a link's text is part of what the link shows: a heading of a
// wikilink, a label, the text of a web link or an embed.
TEST(RenderInline, NoTagInsideALink) {
  Rendered r("[[#Target heading]] [[Note#Part|see #x]] [about #y](https://x.y) ![[#Embedded]] #after\n");
  EXPECT_EQ(r.text, "#Target heading see #x about #y \u21b3 #Embedded #after\n");
  for (std::string_view shown : {"#Target", "heading", "#x", "#y", "#Embedded"}) {
    EXPECT_FALSE(r.has(r.find(shown), "tag")) << shown;
    EXPECT_TRUE(r.has(r.find(shown), "wikilink") || r.has(r.find(shown), "link")) << shown;
  }
  EXPECT_TRUE(r.has(r.find("#after"), "tag"));
  ASSERT_EQ(r.doc.links.size(), 4u);
  EXPECT_EQ(r.doc.links[0], (Link{LinkTarget{LinkTarget::Note{"", "Target heading"}}, 0, 15}));
}

TEST(RenderInline, EmphasisCombines) {
  Rendered r("*a **b** ~~c~~*\n");
  EXPECT_EQ(r.text, "a b c\n");
  EXPECT_EQ(r.tags_at(0), (Names{"body", "gap", "em"}));
  EXPECT_EQ(r.tags_at(2), (Names{"body", "gap", "em", "strong"}));
  EXPECT_EQ(r.tags_at(4), (Names{"body", "gap", "em", "strike"}));
}

TEST(RenderInline, InlineCode) {
  Rendered r("a `b` c\n");
  EXPECT_EQ(r.text, "a \u202fb\u202f c\n");
  EXPECT_EQ(r.tags_at(2), (Names{"body", "gap", "code", "pad"}));
  EXPECT_EQ(r.tags_at(3), (Names{"body", "gap", "code"}));
}

TEST(RenderInline, LinksAndWikilinks) {
  Rendered r("[[Note|shown]] [site](x:y) [other](other.md) [[Plain#Part]]\n");
  EXPECT_EQ(r.text, "shown site other Plain#Part\n");
  ASSERT_EQ(r.doc.links.size(), 4u);
  EXPECT_EQ(r.doc.links[0], (Link{LinkTarget{LinkTarget::Note{"Note", std::nullopt}}, 0, 5}));
  EXPECT_EQ(r.doc.links[1], (Link{LinkTarget{LinkTarget::Url{"x:y"}}, 6, 10}));
  EXPECT_EQ(r.doc.links[2], (Link{LinkTarget{LinkTarget::Note{"other", std::nullopt}}, 11, 16}));
  EXPECT_EQ(r.doc.links[3].target, (LinkTarget{LinkTarget::Note{"Plain", "Part"}}));
  EXPECT_TRUE(r.has(0, "wikilink"));
  EXPECT_TRUE(r.has(6, "link"));
  EXPECT_FALSE(r.has(6, "wikilink"));
  EXPECT_TRUE(r.has(11, "wikilink"));
  EXPECT_FALSE(r.has(10, "link"));
}

TEST(RenderInline, EmbedsAndMedia) {
  Rendered r("![[Plan]] ![[chart.PNG]] ![x](pic.jpg)\n");
  EXPECT_EQ(r.text, "\u21b3 Plan \u25a3 chart.PNGchart.PNG \u25a3 pic.jpgx\n");
  EXPECT_EQ(r.visible(), "\u21b3 Plan \u25a3 chart.PNG \u25a3 pic.jpg\n");
  ASSERT_EQ(r.doc.links.size(), 1u);
  EXPECT_EQ(r.doc.links[0], (Link{LinkTarget{LinkTarget::Note{"Plan", std::nullopt}}, 2, 6}));
  EXPECT_TRUE(r.has(0, "faint"));
  EXPECT_TRUE(r.has(2, "wikilink"));
  EXPECT_TRUE(r.has(r.find("\u25a3"), "faint"));
  EXPECT_TRUE(r.has(r.find("x\n"), "hidden"));
}

TEST(RenderInline, FootnoteReferenceAndBreaks) {
  Rendered r("a[^n] b  \nc\\\nd\ne\n\n[^n]: x\n");
  EXPECT_EQ(r.text, "a[n] b\nc\nd\ne\n[n]  x\n");
  EXPECT_TRUE(r.has(1, "faint"));
  EXPECT_FALSE(r.has(0, "faint"));
}

TEST(RenderInline, HardWrappedParagraphFlows) {
  std::string l60(60, 'x'), l40(40, 'y');
  EXPECT_EQ(Rendered(l60 + "\n" + l60 + "\nend\n").text, l60 + " " + l60 + " end\n");
  EXPECT_EQ(Rendered(l60 + "\n" + l40 + "\nend\n").text, l60 + "\n" + l40 + "\nend\n");
}

TEST(RenderInline, RawHtml) {
  EXPECT_EQ(Rendered("<!-- note to self -->\n").text, "");
  EXPECT_EQ(Rendered("<!--\nmany\nlines\n-->\n").text, "");
  Rendered r("x <b>bold</b> y\n");
  EXPECT_EQ(r.text, "x <b>bold</b> y\n");
  EXPECT_TRUE(r.has(2, "faint"));
  EXPECT_FALSE(r.has(r.find("bold"), "faint"));
  EXPECT_TRUE(r.has(r.find("</b>"), "faint"));
}

TEST(RenderInline, HtmlBlockEndsItsLine) {
  // Its lines stay on one line; the next block starts on its own, with the
  // space below the block.
  Rendered r("<table>\n<tr><td>x</td></tr>\n</table>\n\n## Notes\n\nText\n");
  EXPECT_EQ(r.text, "<table> <tr><td>x</td></tr> </table>\nNotes\nText\n");
  EXPECT_TRUE(r.has(0, "gap"));
  EXPECT_TRUE(r.has(0, "faint"));
  EXPECT_TRUE(r.has(r.find("Notes"), "h2"));
  ASSERT_EQ(r.doc.headings.size(), 1u);
  EXPECT_EQ(r.doc.headings[0].offset, r.find("Notes"));
  // In a list item the line ends with the item's spacing.
  Rendered item("- a\n\n  <div>b</div>\n- c\n");
  EXPECT_EQ(item.text, "\u2022  a\n<div>b</div>\n\u2022  c\n");
  EXPECT_TRUE(item.has(item.find("<div>"), "li"));
  // A comment on a line of its own still leaves nothing.
  EXPECT_EQ(Rendered("<!-- x -->\n# H\n").text, "H\n");
}

// An HTML block's lines, trimmed, are joined by a space: the words on two
// lines never run together. Lines that show nothing add no space.
TEST(RenderInline, HtmlBlockLinesAreJoinedByASpace) {
  struct Case {
    std::string note, shown;
  } cases[] = {
      {"<div>\nalpha\nbeta\n</div>\n", "<div> alpha beta </div>\n"},
      {"<pre>\n  authorized by\nthe copyright\n</pre>\n", "<pre> authorized by the copyright </pre>\n"},
      {"<div>\n<!-- a note -->\n\talpha\n<!--\nmore\n-->\nbeta</div>\n", "<div> alpha beta</div>\n"},
      {"<!-- gone -->\n<div>\nx\n</div>\n", "<div> x </div>\n"},
      {"<div>\na\n</div>\n\n<div>\nb\n</div>\n", "<div> a </div>\n<div> b </div>\n"},
      {"x <b>bold</b> <i>y</i>\n", "x <b>bold</b> <i>y</i>\n"},  // inline HTML as written
  };
  for (const Case& c : cases) {
    Rendered r(c.note);
    EXPECT_EQ(r.text, c.shown) << c.note;
  }
  Rendered r("<div>\nalpha\nbeta\n</div>\n");
  for (int i = 0; i + 1 < static_cast<int>(g_utf8_strlen(r.text.c_str(), -1)); ++i)
    EXPECT_TRUE(r.has(i, "faint")) << i;
}

TEST(RenderInline, CommentsNeverReachTheParser) {
  EXPECT_EQ(Rendered("`%%x%%` a %%hidden%% b\n").text, "\u202f%%x%%\u202f a b\n");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// How many of `text`'s lines there are, and the most wikilink runs one holds.
std::pair<int, std::size_t> lines_and_most_links(const test::Rendered& r) {
  GtkTextTag* link = lookup_tag(*r.tags, "wikilink");
  const int lines = gtk_text_buffer_get_line_count(r.buffer);
  std::size_t most = 0;
  for (int l = 0; l < lines; ++l) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line(r.buffer, &it, l);
    std::size_t runs = 0;
    while (gtk_text_iter_forward_to_tag_toggle(&it, link) && gtk_text_iter_get_line(&it) == l)
      runs += gtk_text_iter_starts_tag(&it, link) ? 1 : 0;
    most = std::max(most, runs);
  }
  return {lines, most};
}

// A paragraph of thousands of links goes on in a new line at a space once its
// line holds MAX_RUNS_PER_LINE runs (Pango would take seconds to lay it out);
// a hard-wrapped one at its own line breaks. The text is the same but for
// those breaks, and every link keeps its tag.
TEST(RenderInline, ACrowdedParagraphGoesOnInNewLines) {
  std::string one_line, wrapped, flowed;
  for (int i = 0; i < 2500; ++i) {
    const std::string n = std::to_string(i);
    one_line += "[[note " + n + "]] ";
    wrapped += "a line of a hard-wrapped paragraph that holds [[note " + n + "]] and more\n";
    flowed += "note " + n + " ";
  }
  for (const std::string& note : {one_line + "\n", wrapped}) {
    Rendered r(note);
    const auto [lines, most] = lines_and_most_links(r);
    EXPECT_GT(lines, 3);
    EXPECT_LE(most, MAX_RUNS_PER_LINE);
    ASSERT_EQ(r.doc.links.size(), 2500u);
    for (const Link& l : {r.doc.links.front(), r.doc.links[1500], r.doc.links.back()}) {
      EXPECT_TRUE(r.has(l.start, "wikilink"));
      EXPECT_TRUE(r.has(l.end - 1, "wikilink"));
    }
    // Only the paragraph's last line has the space below it.
    EXPECT_FALSE(r.has(0, "gap"));
    EXPECT_TRUE(r.has(r.doc.links.back().start, "gap"));
  }
  Rendered r(one_line + "\n");
  std::string text = r.text;
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_EQ(text, flowed);
  // Breaks go where the hard-wrapped note has its own.
  Rendered w(wrapped);
  for (std::size_t nl = w.text.find('\n'); nl + 1 < w.text.size(); nl = w.text.find('\n', nl + 1))
    EXPECT_EQ(w.text.substr(nl - 8, 8), "and more") << nl;
  // A list item would lose its indent: it stays one line.
  Rendered item("- " + one_line + "\n");
  EXPECT_EQ(lines_and_most_links(item).first, 2);
}

// A paragraph of plain words far longer than a screen, on one line of the
// note or hard-wrapped (a piped log), goes on in new lines at spaces or at
// its own line breaks: Pango lays a line out whole, so one of megabytes held
// the window for many seconds. The words are the same, none is cut.
TEST(RenderInline, AVeryLongParagraphGoesOnInNewLines) {
  std::string one_line, wrapped, flowed;
  for (int i = 0; i < 600; ++i) {
    const std::string line = "2026-12-17 10:00:" + std::to_string(1000 + i) + " service answered request number " +
                             std::to_string(i) + " in time";
    one_line += line + " ";
    wrapped += line + "\n";
    flowed += line + " ";
  }
  flowed.pop_back();
  for (const std::string& note : {one_line.substr(0, one_line.size() - 1) + "\n", wrapped}) {
    Rendered r(note);
    std::size_t lines = 0, longest = 0, start = 0;
    const std::string& t = r.text;
    for (std::size_t nl = t.find('\n'); nl != std::string::npos; start = nl + 1, nl = t.find('\n', start)) {
      ++lines;
      longest = std::max(longest, nl - start);
    }
    EXPECT_GT(lines, 3u);
    EXPECT_LE(longest, static_cast<std::size_t>(MAX_CHARS_PER_LINE) + 80);
    std::string text = t;
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_EQ(text.substr(0, flowed.size()), flowed);
  }
  // Below the length, one line as before; a list item stays one line.
  Rendered short_one(one_line.substr(0, 5000) + "\n");
  EXPECT_EQ(std::count(short_one.text.begin(), short_one.text.end(), '\n'), 1);
  Rendered item("- " + one_line + "\n");
  EXPECT_EQ(std::count(item.text.begin(), item.text.end(), '\n'), 1);
}

}  // namespace
}  // namespace vesk
