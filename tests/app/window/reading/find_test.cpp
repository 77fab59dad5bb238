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
    EXPECT_EQ(find_all(build_find_text(text, hidden), c.query, MAX_FIND_MATCHES), c.expected)
        << c.marked << " / " << c.query;
  }
  EXPECT_EQ(find_all(build_find_text("a a a a", {}), "a", 3).size(), 3u);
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
  const auto all = search_buffer(r.buffer, nullptr, "w", MAX_FIND_MATCHES);
  EXPECT_EQ(all.size(), 4000u);
  EXPECT_EQ(all.front().start, r.find("w0"));
  EXPECT_EQ(all.back().start, r.find("w3999"));
  const auto last = search_buffer(r.buffer, nullptr, "W3999", MAX_FIND_MATCHES);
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
  GtkTextTag* space_break = lookup_tag(*crowded.tags, "space_break");
  EXPECT_EQ(search_buffer(crowded.buffer, space_break, query, MAX_FIND_MATCHES),
            (std::vector<FindMatch>{{static_cast<std::int32_t>(before), static_cast<std::int32_t>(after)}}))
      << query;

  Rendered r("a `c1796` **b1797** x`code`y ==mark== end\n"
             "one\ntwo\n");
  ASSERT_EQ(r.text, "a \u202fc1796\u202f b1797 x\u202fcode\u202fy \u202fmark\u202f end\none\ntwo\n");
  auto found = [&r](std::string_view query) {
    return search_buffer(r.buffer, lookup_tag(*r.tags, "space_break"), query, MAX_FIND_MATCHES);
  };
  EXPECT_EQ(found("c1796 b1797"), (std::vector<FindMatch>{{r.find("c1796"), r.find("b1797") + 5}}));
  EXPECT_EQ(found("a c1796"), (std::vector<FindMatch>{{0, r.find("c1796") + 5}}));
  EXPECT_EQ(found("x code y"), (std::vector<FindMatch>{{r.find("x\u202f"), r.find("y ") + 1}}));
  EXPECT_EQ(found("y mark end"), (std::vector<FindMatch>{{r.find("y "), r.find("end") + 3}}));
  EXPECT_EQ(found("1796\u202f"), (std::vector<FindMatch>{{r.find("1796"), r.find("b1797")}}));
  // A line break of the note's own stays one: the reader sees two lines.
  EXPECT_TRUE(found("one two").empty());
  EXPECT_TRUE(found("xcode").empty());
}

}  // namespace
}  // namespace vesk
