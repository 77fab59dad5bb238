// Hostile inputs: each must parse without crashing, in time proportional to
// its size. No timing assertions: ctest's TIMEOUT is the guard.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "markdown/event_dump.hpp"
#include "markdown/html_writer.hpp"

namespace md::test {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Counts {
  std::size_t events = 0, starts = 0, text_bytes = 0, max_depth = 0;
};

Counts count(std::string_view text) {
  Counts c;
  Parser p(text);
  std::size_t depth = 0;
  while (auto e = p.next()) {
    ++c.events;
    if (e->kind == EventKind::Start) {
      ++c.starts;
      c.max_depth = std::max(c.max_depth, ++depth);
    } else if (e->kind == EventKind::End) {
      --depth;
    } else if (e->kind == EventKind::Text) {
      c.text_bytes += e->text.size();
    }
  }
  return c;
}

struct Case {
  const char* name;
  std::function<std::string()> input;
};

const Case CASES[] = {
    {"nested strong emphasis", [] { return repeat("*a **a ", 30000) + "b" + repeat(" a** a*", 30000); }},
    {"emphasis closers without openers", [] { return repeat("a_ ", 30000); }},
    {"emphasis openers without closers", [] { return repeat("_a ", 30000); }},
    {"mismatched openers and closers", [] { return repeat("*a_ ", 30000); }},
    {"openers and closers multiple of 3", [] { return "a**b" + repeat("c* ", 30000); }},
    // Strikethrough openers left between emphasis that matches: the bounds
    // set by earlier closers must still stop the walk back.
    {"tildes among emphasis closers", [] { return repeat("a*_~", 200000); }},
    {"tilde closers over lines", [] { return repeat("~~\n~*", 160000); }},
    {"long runs of delimiters", [] { return repeat("*", 30000) + "a" + repeat("_", 30000) + repeat("~", 30000); }},
    {"link closers without openers", [] { return repeat("a]", 30000); }},
    {"link openers without closers", [] { return repeat("[a", 30000); }},
    {"link openers and emphasis closers", [] { return repeat("[ a_", 30000); }},
    {"nested brackets", [] { return repeat("[", 30000) + "a" + repeat("]", 30000); }},
    {"nested image brackets", [] { return repeat("![", 30000) + "a" + repeat("]", 30000); }},
    {"bracket-parenthesis pattern", [] { return repeat("[ (](", 30000); }},
    {"unclosed links with pointy destinations", [] { return repeat("[a](<b", 30000); }},
    {"unclosed links", [] { return repeat("[a](b", 30000); }},
    {"unclosed link titles", [] { return repeat("[a](b \"", 30000); }},
    {"labels followed by labels", [] { return repeat("[a][", 30000); }},
    {"nested block quotes", [] { return repeat("> ", 30000) + "a\n"; }},
    {"block quote markers without spaces", [] { return repeat(">", 30000) + "*x*\n"; }},
    {"nested list items on one line", [] { return repeat("- ", 30000) + "x\n" + repeat("\n", 30000); }},
    {"deeply indented lists", [] {
       std::string s;
       for (int i = 0; i < 2000; ++i) s += std::string(static_cast<std::size_t>(i) * 2, ' ') + "* a\n";
       return s;
     }},
    {"lists in a block quote", [] { return "> " + repeat("- ", 30000) + "x\n" + repeat(">\n", 30000); }},
    {"backtick runs of growing length", [] {
       std::string s;
       for (int i = 1; i < 2000; ++i) s += "e" + std::string(static_cast<std::size_t>(i), '`');
       return s;
     }},
    {"unclosed comments", [] { return "</" + repeat("<!--", 30000); }},
    {"unclosed processing instructions", [] { return repeat("<?", 30000); }},
    {"unclosed declarations and cdata", [] { return repeat("<!A <![CDATA[", 30000); }},
    {"unclosed attribute values", [] { return repeat("<a href='x ", 30000); }},
    {"many link reference definitions", [] {
       std::string s;
       for (int i = 0; i < 30000; ++i) s += "[" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
       return s + "\n" + repeat("[7] [x] ", 30000);
     }},
    {"many footnote references", [] { return "[^a]: x\n\n" + repeat("[^a][^b", 30000); }},
    {"unclosed wikilinks", [] { return repeat("[[a", 30000) + repeat("![[b|", 30000); }},
    {"wikilinks closed at the end", [] { return repeat("[[a|*b ", 30000) + "]]"; }},
    {"many wikilinks", [] { return repeat("[[a|*b*]] ", 30000); }},
    {"wide table header over short rows", [] {
       return repeat("|a", 30000) + "|\n" + repeat("|-", 30000) + "|\n" + repeat("|x\n", 30000);
     }},
    {"many entities", [] { return repeat("&amp;&#x41;&bogus;&", 30000); }},
    {"many tiny fenced blocks", [] { return repeat("```\n", 30000); }},
    {"unterminated metadata", [] { return "---\n" + repeat("a: b\n", 30000); }},
    {"many hard breaks", [] { return repeat("a  \n", 30000); }},
};

TEST(Pathological, HostileInputsParseInLinearTime) {
  for (const Case& c : CASES) {
    std::string in = c.input();
    Counts n = count(in);
    // Output stays proportional to the input.
    EXPECT_LE(n.events, in.size() * 4 + 16) << c.name;
    EXPECT_LE(n.text_bytes, in.size() * 2) << c.name;
  }
}

TEST(Pathological, NestingDepthIsBounded) {
  // Block containers deeper than the bound are read as text, so depth stays
  // small however deep the input nests.
  Counts quotes = count(repeat("> ", 30000) + "a\n");
  EXPECT_LT(quotes.max_depth, 200u);
  Counts lists = count(repeat("- ", 30000) + "x\n");
  EXPECT_LT(lists.max_depth, 200u);
  // Inline nesting has no bound, and none is needed: the event stream is flat.
  Counts emph = count(repeat("*a **a ", 30000) + "b" + repeat(" a** a*", 30000));
  EXPECT_EQ(emph.max_depth, 60001u);
}

TEST(Pathological, ResultsStayCorrect) {
  // Nothing at all, or only white space, makes no events.
  for (std::string_view empty : {std::string_view(), std::string_view("\n \n\t\r\n")})
    EXPECT_EQ(count(empty).events, 0u);
  // Nested brackets around a single word leave all brackets as text.
  EXPECT_EQ(to_html(repeat("[", 1000) + "a" + repeat("]", 1000), Options::commonmark()),
            "<p>" + repeat("[", 1000) + "a" + repeat("]", 1000) + "</p>\n");
  // Only the innermost "[x]" pair can be a link.
  EXPECT_EQ(to_html(repeat("[", 100) + "x" + repeat("]", 100) + "\n\n[x]: /u\n", Options::commonmark()),
            "<p>" + repeat("[", 99) + "<a href=\"/u\">x</a>" + repeat("]", 99) + "</p>\n");
  // A link reference defined once, used many times.
  EXPECT_EQ(to_html("[a]: /u\n\n" + repeat("[a]", 3)),
            "<p><a href=\"/u\">a</a><a href=\"/u\">a</a></p>\n");  // "[a][a]" is one full reference
  // Bounded walks back find the same openers: a strikethrough opener left
  // below an emphasis pair still closes, and one closer per run matches.
  EXPECT_EQ(to_html(repeat("a*_~", 3)), "<p>a*<em>~a*</em><del>a*_</del></p>\n");
  EXPECT_EQ(to_html(repeat("~~\n~*", 3)), "<p>~~\n~<em>~~\n~</em>~~\n~*</p>\n");
  // NUL bytes become U+FFFD and do not end the text early.
  std::string nul("a\0b\n\n    c\0\n", 12);
  EXPECT_EQ(to_html(nul), "<p>a\xef\xbf\xbd" "b</p>\n<pre><code>c\xef\xbf\xbd\n</code></pre>\n");
}

}  // namespace
}  // namespace md::test
