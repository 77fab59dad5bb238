#include <gtest/gtest.h>

#include "app/render/callout.hpp"
#include "app/render/frontmatter.hpp"
#include "app/render/inline_scan.hpp"

namespace vesk {
namespace {

using Range = std::pair<size_t, size_t>;

TEST(FindHighlightMarks, OpeningNeedsAPartnerAndNoSpaceInside) {
  struct Case {
    std::string text;
    // True when a highlight is already open, so the search is for the mark that ends it.
    bool closing;
    std::optional<size_t> mark;
  };
  // In "==b ==c==" the mark at 4 follows a space and cannot close, but the one at 7 can, so the
  // mark at 0 opens. A run of three '=' gives no mark.
  for (const Case& c : std::vector<Case>{
           {"a ==b== c", false, 2},
           {"b== c", true, 1},
           {"x == y ==", false, std::nullopt},
           {"a===b===", false, std::nullopt},
           {"==b", false, std::nullopt},
           {"==b ==c==", false, 0},
           {"b ==c==", true, 5},  // " ==" cannot close
           {"==", true, std::nullopt},
           {"b==", true, 1},
           {"=\xc3\xa9==", false, std::nullopt},
           {"\xc3\xa9==x==", false, 2},
       }) {
    EXPECT_EQ(find_highlight_marks(c.text, c.closing), c.mark) << c.text << " closing=" << c.closing;
  }
}

// Each "==" could open, but all after the first follow a space, so none closes. Seeking a partner
// afresh from each of the 200000 marks would take quadratic time; no time limit is asserted, so
// that would show only as a very slow run.
TEST(FindHighlightMarks, ManyLoneMarksStayLinear) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "==a ";
  EXPECT_EQ(find_highlight_marks(text, false), std::nullopt);
}

TEST(FindHashtag, TagsStartAfterSpaceOrParenthesis) {
  struct Case {
    std::string text;
    // Half-open and including the '#': in "#caf\xc3\xa9!" the tag is 1 + 3 + 2 bytes, so it ends
    // at 6, before the '!'. Digits alone make no tag, but "#2024-notes" is one.
    std::optional<Range> tag;
  };
  for (const Case& c : std::vector<Case>{
           {"#tag", Range{0, 4}},
           {"(#tag)", Range{1, 5}},
           {"x #a/b_c-1 y", Range{2, 10}},
           {"x#tag", std::nullopt},
           {"##h", std::nullopt},
           {"#12", std::nullopt},
           {"#2024-notes", Range{0, 11}},
           {"C# and #b", Range{7, 9}},
           {"#caf\xc3\xa9!", Range{0, 6}},
           {"#", std::nullopt},
           {"# heading", std::nullopt},
       }) {
    EXPECT_EQ(find_hashtag(c.text), c.tag) << c.text;
  }
}

TEST(SplitInlineText, MarksAndTags) {
  using K = InlinePiece::Kind;
  // Passed in and out: it says whether a highlight is open before the text, and afterwards whether
  // one still is. Both marks of a pair count as highlighted themselves.
  bool hl = false;
  EXPECT_EQ(split_inline_text("==a #b c==", hl),
            (std::vector<InlinePiece>{{K::Mark, "==", true},
                                      {K::Text, "a ", true},
                                      {K::Tag, "#b", true},
                                      {K::Text, " c", true},
                                      {K::Mark, "==", true}}));
  EXPECT_FALSE(hl);
  // A highlight left open by an earlier text event closes in this one.
  hl = true;
  EXPECT_EQ(split_inline_text("x== #y", hl),
            (std::vector<InlinePiece>{{K::Text, "x", true}, {K::Mark, "==", true}, {K::Text, " ", false},
                                      {K::Tag, "#y", false}}));
  EXPECT_FALSE(hl);
  // A mark right after a tag cannot close: the '=' show.
  hl = true;
  EXPECT_EQ(split_inline_text("#t== x", hl),
            (std::vector<InlinePiece>{{K::Tag, "#t", true}, {K::Text, "== x", true}}));
}

// Rescanning the rest of the text at every tag would take minutes here.
TEST(SplitInlineText, StaysLinear) {
  std::string text;
  for (int i = 0; i < 300000; ++i) text += i % 1000 == 999 ? "==a== " : "#t ";
  text += "==end";
  bool hl = false;
  std::vector<InlinePiece> pieces = split_inline_text(text, hl);
  // One round in 1000 writes "==a== ", so 300 highlights give 600 marks. The closing "==end" has
  // no partner and stays plain text, joined to the space before it.
  EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(),
                          [](const InlinePiece& p) { return p.kind == InlinePiece::Kind::Mark; }),
            600);
  EXPECT_FALSE(hl);
  EXPECT_EQ(pieces.back().text, " ==end");
}

TEST(IsHardWrapped, EveryLineButTheLastIsLong) {
  std::string long_line(60, 'x');
  std::string forty(40, 'y');
  std::string fifty(50, 'z');
  std::string short_uni;
  // Counting bytes would take this line for a long one; counted in characters it falls just short,
  // while the 50 of `fifty` are enough.
  for (int i = 0; i < 49; ++i) short_uni += "\xc3\xa9";  // 49 characters, 98 bytes
  struct Case {
    std::string text;
    bool wrapped;
  };
  // The last line may be short, blank lines are passed over, and a single line is not wrapped.
  for (const Case& c : std::vector<Case>{
           {long_line + "\n" + long_line + "\nend\n", true},
           {long_line + "\n" + forty + "\nend\n", false},
           {long_line + "\r\n" + fifty + "\r\nend", true},
           {short_uni + "\nend", false},
           {long_line + "\n\n   \nend", true},
           {long_line, false},
           {"", false},
       }) {
    EXPECT_EQ(is_hard_wrapped(c.text), c.wrapped) << c.text;
  }
}

TEST(ParseCalloutHeader, TypeFoldMarkTitleAndLength) {
  struct Case {
    std::string text;
    std::optional<CalloutHeader> header;
  };
  // The last number is the length of the whole first line with its line break: "> [!FAQ]- Why" is
  // 13 bytes, and the "\n" makes 14. The type comes out trimmed and in lower case, and its bracket
  // must close on that first line.
  for (const Case& c : std::vector<Case>{
           {"> [!warning] Careful\n> body\n", CalloutHeader{"warning", "Careful", std::nullopt, 21}},
           {"> [!FAQ]- Why\n", CalloutHeader{"faq", "Why", '-', 14}},
           {">[!note]+\r\n", CalloutHeader{"note", "", '+', 11}},
           {"  > [! Tip ]  title  ", CalloutHeader{"tip", "title", std::nullopt, 21}},
           {"> [!]", CalloutHeader{"", "", std::nullopt, 5}},
           {"> [!note\n> x]", std::nullopt},
           {"> plain", std::nullopt},
           {"[!note]", std::nullopt},
       }) {
    EXPECT_EQ(parse_callout_header(c.text), c.header) << c.text;
  }
}

TEST(CalloutColour, TypesAndDefault) {
  EXPECT_EQ(callout_colour_name("warning"), "orange");
  EXPECT_EQ(callout_colour_name("tldr"), "cyan");
  EXPECT_EQ(callout_colour_name("missing"), "red");
  EXPECT_EQ(callout_colour_name("success"), "green");
  EXPECT_EQ(callout_colour_name("quote"), "gray");
  EXPECT_EQ(callout_colour_name("example"), "magenta");
  EXPECT_EQ(callout_colour_name("custom"), "blue");
  EXPECT_EQ(callout_colour_name(""), "blue");
}

// A written title wins. Otherwise the first character, not the first byte, is capitalised, and an
// empty type gives an empty title.
TEST(CalloutTitle, FallsBackToTheCapitalisedType) {
  EXPECT_EQ(callout_title({"note", "", std::nullopt, 0}), "Note");
  EXPECT_EQ(callout_title({"\xc3\xa9t\xc3\xa9", "", std::nullopt, 0}), "\xc3\x89t\xc3\xa9");
  EXPECT_EQ(callout_title({"note", "Mine", std::nullopt, 0}), "Mine");
  EXPECT_EQ(callout_title({"", "", std::nullopt, 0}), "");
}

TEST(Frontmatter, DisplayLine) {
  struct Case {
    std::string text;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {"title: My note\ntags: [a, #b]\naliases:\n  - x\n  - y\n",
            "title My note    tags #a #b    aliases x y"},
           {"tags: a\n", "tags a"},
           {"tags:\n  - \"q\"\n  - 'r'\n", "tags #q #r"},
           {"title: \"Quoted\"\nsub: 'single'\n", "title Quoted    sub 'single'"},
           {"- orphan\nno colon here\nk: [, ]\r\n", "k "},
           {"", ""},
           {"url: http://x\n", "url http://x"},
       }) {
    EXPECT_EQ(frontmatter_display(c.text), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace vesk
