// A paragraph of thousands of lines (a log piped in) goes out in parts: each
// part must read as the whole paragraph would, with emphasis, code spans and
// links that run over a line break wherever the parts would end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/html_writer.hpp"

namespace md::test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> lines;  // written over two lines of the paragraph
  std::string html;                // what they become
  const char* first_line = "w";    // the paragraph's first line
  const char* first_html = "w";
  const char* underline = "";      // a setext heading's, after the lines
};

const Case CASES[] = {
    {"plain lines", {"a", "b"}, "a\nb"},
    {"emphasis over a line break", {"*a", "b*"}, "<em>a\nb</em>"},
    {"strong emphasis over a line break", {"__a", "b__"}, "<strong>a\nb</strong>"},
    {"a code span over a line break", {"`a", "b`"}, "<code>a b</code>"},
    {"a link over a line break", {"[a", "b](/u)"}, "<a href=\"/u\">a\nb</a>"},
    {"a hard break", {"a  ", "b"}, "a<br />\nb"},
    {"an opener left open above", {"*a", "b*"}, "<em>a\nb</em>", "[w", "[w"},
    {"an emphasis opener left open above", {"a", "b"}, "a\nb", "*w", "*w"},
    {"a setext heading", {"*a", "b*"}, "<em>a\nb</em>", "w", "w", "==="},
};

TEST(LongParagraph, ReadsAsAWholeWhereverItsPartsEnd) {
  constexpr int LINES = 3000;
  for (const Case& c : CASES) {
    // Where a part would end moves with the lines before: the two lines go in
    // at several places, near the first ends and far past them.
    for (int at : {1, 500, 511, 512, 513, 1023, 2000, LINES - 3}) {
      std::string markdown = std::string(c.first_line) + "\n", html = c.first_html;
      for (int i = 1; i < LINES; ++i) {
        if (i == at) {
          markdown += c.lines[0] + "\n" + c.lines[1] + "\n";
          html += "\n" + c.html;
          ++i;
          continue;
        }
        const std::string word = "w" + std::to_string(i);
        markdown += word + "\n";
        html += "\n" + word;
      }
      const bool heading = *c.underline != '\0';
      markdown += std::string(c.underline) + (heading ? "\n" : "");
      const std::string expected = heading ? "<h1>" + html + "</h1>\n" : "<p>" + html + "</p>\n";
      EXPECT_EQ(to_html(markdown), expected) << c.name << ", at line " << at;
    }
  }
}

}  // namespace
}  // namespace md::test
