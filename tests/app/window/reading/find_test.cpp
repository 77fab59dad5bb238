// Find in note on rendered buffers, without a window: what is found and
// marked, on crowded lines too.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/window/reading/find.hpp"
#include "app/window/reading/find_text.hpp"
#include "app/render/render_fixture.hpp"
#include "app/style/tags.hpp"

namespace vesk {
namespace {

using test::Rendered;

// `marked` with "|" around hidden runs: the text without the bars, and the runs.
std::pair<std::string, CharRanges> with_hidden(std::string_view marked) {
  std::string text;
  CharRanges hidden;
  std::int32_t at = 0;
  bool in = false;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] == '|') {
      if (!in) hidden.push_back({at, at});
      in = !in;
      continue;
    }
    text += marked[i];
    if ((static_cast<unsigned char>(marked[i]) & 0xC0) != 0x80) ++at;
    if (in) hidden.back().second = at;
  }
  return {text, hidden};
}

TEST(FindText, MatchesVisibleTextInAnyCaseOnWholeCharacters) {
  struct Case {
    std::string_view marked, query;
    std::vector<FindMatch> expected;
  } cases[] = {
      {"Apple apple APPLE", "aPPle", {{0, 5}, {6, 11}, {12, 17}}},
      {"aaaa", "aa", {{0, 2}, {2, 4}}},                  // no overlap
      {"ap|zz|ple", "apple", {{0, 7}}},                  // across hidden text
      {"|apple|apple", "apple", {{5, 10}}},              // never starting in it
      {"apple|apple|", "apple", {{0, 5}}},
      {"Stra\u00dfe", "STRASSE", {{0, 6}}},              // folded to more than one character
      {"\u00df", "s", {}},                               // not half of one
      {"caf\u00e9 cafe\u0301", "CAF\u00c9", {{0, 4}, {5, 10}}},  // composed or not
      {"\u00c9t\u00e9", "\u00e9", {{0, 1}, {2, 3}}},
      {"text", "", {}},
  };
  for (const Case& c : cases) {
    const auto [text, hidden] = with_hidden(c.marked);
    EXPECT_EQ(find_all(build_find_text(text, {.hidden = hidden}), c.query, MAX_FIND_MATCHES), c.expected)
        << c.marked << " / " << c.query;
  }
  EXPECT_EQ(find_all(build_find_text("a a a a"), "a", 3).size(), 3u);
}

std::string crowded_links(int count) {
  std::string note = "# Links\n\n";
  for (int i = 0; i < count; ++i) note += "[[w" + std::to_string(i) + "]] plain" + std::to_string(i) + " ";
  return note + "\n\nend\n";
}

// A paragraph of thousands of links lies on a few crowded buffer lines; a
// search over it takes as long as one over ordinary text of its size. Bounded
// by the test's timeout only.
TEST(FindText, ACrowdedParagraphIsSearchedInLinearTime) {
  Rendered r(crowded_links(4000));
  ASSERT_GT(gtk_text_buffer_get_line_count(r.buffer), 3);  // the renderer cut it
  const auto all = search_buffer(r.buffer, nullptr, {}, "w", MAX_FIND_MATCHES);
  EXPECT_EQ(all.size(), 4000u);
  EXPECT_EQ(all.front().start, r.find("w0"));
  EXPECT_EQ(all.back().start, r.find("w3999"));
  const auto last = search_buffer(r.buffer, nullptr, {}, "W3999", MAX_FIND_MATCHES);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], (FindMatch{r.find("w3999"), r.find("w3999") + 5}));
}

// What the reader sees side by side is found with a typed space between: a
// line break the renderer put in for a space of a crowded paragraph, and the
// narrow spaces around inline code and highlights.
TEST(FindText, ATypedSpaceMatchesACrowdedBreakAndThePaddingOfCode) {
  Rendered crowded(crowded_links(2000));
  // The renderer's first break in the paragraph, and the words on either side (ASCII: bytes are characters).
  const std::string& t = crowded.text;
  const std::size_t cut = t.find('\n', t.find("w0"));
  ASSERT_LT(cut, t.find("end"));
  const std::size_t before = t.rfind(' ', cut) + 1, after = t.find(' ', cut);
  const std::string query = t.substr(before, cut - before) + " " + t.substr(cut + 1, after - cut - 1);
  EXPECT_EQ(search_buffer(crowded.buffer, crowded.tags.get(), {}, query, MAX_FIND_MATCHES),
            (std::vector<FindMatch>{{static_cast<std::int32_t>(before), static_cast<std::int32_t>(after)}}))
      << query;

  Rendered r("a `c1796` **b1797** x`code`y ==mark== end\n"
             "one\ntwo\n");
  ASSERT_EQ(r.text, "a \u202fc1796\u202f b1797 x\u202fcode\u202fy \u202fmark\u202f end\none\ntwo\n");
  auto found = [&r](std::string_view text) {
    return search_buffer(r.buffer, r.tags.get(), {}, text, MAX_FIND_MATCHES);
  };
  EXPECT_EQ(found("c1796 b1797"), (std::vector<FindMatch>{{r.find("c1796"), r.find("b1797") + 5}}));
  EXPECT_EQ(found("a c1796"), (std::vector<FindMatch>{{0, r.find("c1796") + 5}}));
  EXPECT_EQ(found("x code y"), (std::vector<FindMatch>{{r.find("x\u202f"), r.find("y ") + 1}}));
  EXPECT_EQ(found("y mark end"), (std::vector<FindMatch>{{r.find("y "), r.find("end") + 3}}));
  EXPECT_EQ(found("1796\u202f"), (std::vector<FindMatch>{{r.find("1796"), r.find("b1797")}}));
  // A line break of the note's own stays one: the reader sees two lines.
  EXPECT_TRUE(found("one two").empty());
}

// The text under a match's marks, piece after piece.
std::string marked(const Rendered& r, const FindMatch& m) {
  if (m.parts.empty()) return r.slice(m.start, m.end);
  std::string out;
  for (const auto& [start, end] : m.parts) out += r.slice(start, end);
  return out;
}

// The pad beside inline code is a few pixels on screen: a reader types a
// space there or none. A space of the note beside it is still typed.
TEST(FindText, ThePadOfCodeMatchesATypedSpaceOrNothing) {
  Rendered r("See (`www.x.com`), done by [`md-to-html`](https://e.com).\n\n"
             "To add `id`s on headings, x`code`y and ==mark==s.\n");
  struct Case {
    std::string_view query, found;  // found: the marked text, empty when none
  } cases[] = {
      {"(www.x.com),", "(\u202fwww.x.com\u202f),"},
      {"( www.x.com ),", "(\u202fwww.x.com\u202f),"},
      {"(www.x.com ),", "(\u202fwww.x.com\u202f),"},
      {"done by md-to-html.", "done by \u202fmd-to-html\u202f."},
      {"to add ids on headings", "To add \u202fid\u202fs on headings"},
      {"xcodey", "x\u202fcode\u202fy"},
      {"xcode", "x\u202fcode"},
      {"marks.", "mark\u202fs."},
      {"(  www.x.com", ""},  // one pad, two spaces
      {"addids", ""},        // the note's own space beside the pad
      {"byMd-to-html", ""},
  };
  for (const Case& c : cases) {
    const auto matches = search_buffer(r.buffer, r.tags.get(), {}, c.query, MAX_FIND_MATCHES);
    SCOPED_TRACE(c.query);
    if (c.found.empty()) {
      EXPECT_TRUE(matches.empty());
      continue;
    }
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(marked(r, matches[0]), c.found);
    EXPECT_TRUE(matches[0].parts.empty());
  }
}

// A wide table's cells wrap at a window's width: a phrase in one is found
// whole wherever the layout broke it, at a space or inside a word, and the
// marks cover its text only, not the row's other cells between its pieces.
TEST(FindText, APhraseInAWrappedTableCellIsFoundAtAnyWidth) {
  const std::string note =
      "| Option | Description | Rule | Notes |\n|---|---|---|---|\n"
      "| `cwd` | Deprecated: the folder the tool was started in, used to resolve relative paths. "
      "Use Store#configDir instead. | [rules/no-name-in-command-name](docs/x.md) | Kept for older callers "
      "that pass their own working folder in every call they make |\n"
      "| `stores` | Where the stores of every named configuration are kept, one file for each, "
      "read once at start | line one<br>line two of a longer cell in the third column | None |\n";
  const std::string_view found[] = {"Use Store#configDir instead.", "rules/no-name-in-command-name",
                                    "relative paths. Use Store", "named configuration are kept"};
  const std::string_view not_found[] = {"instead. rules", "one line", "start line", "column None"};
  auto without_spaces = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      if (ch != ' ') out += ch;
    return out;
  };
  for (const int width : {900, 1400, 600}) {
    SCOPED_TRACE(width);
    Rendered r;
    r.tags->view_width = width;
    r.render(note);
    // The window takes the rows from its table boxes.
    CharRanges rows;
    for (const Decoration& d : r.doc.decorations) {
      if (d.kind.table())
        add_table_rows(rows, std::vector<std::int32_t>(d.line_offsets.begin(), d.line_offsets.end()), d.end);
    }
    for (std::string_view query : found) {
      SCOPED_TRACE(query);
      const auto matches = search_buffer(r.buffer, r.tags.get(), rows, query, MAX_FIND_MATCHES);
      ASSERT_EQ(matches.size(), 1u);
      // Spaces where the cell broke are not in the buffer.
      EXPECT_EQ(without_spaces(marked(r, matches[0])), without_spaces(query));
      // The narrowest width breaks each of them.
      if (width == 600) {
        EXPECT_FALSE(matches[0].parts.empty());
      }
    }
    for (std::string_view query : not_found)
      EXPECT_TRUE(search_buffer(r.buffer, r.tags.get(), rows, query, MAX_FIND_MATCHES).empty()) << query;
  }
}

}  // namespace
}  // namespace vesk
