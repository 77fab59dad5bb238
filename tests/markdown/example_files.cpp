/*
 * Reads conformance examples from two file layouts into Example records. Both readers load the
 * whole file first; the CommonMark one then goes line by line, while the GFM one searches for keys
 * and decodes the string literals after them, moving one shared position forward. A file that
 * cannot be opened reads as empty and gives no examples.
 */
#include "markdown/example_files.hpp"

#include <fstream>
#include <sstream>

#include "markdown/unicode.hpp"

namespace md::test {

namespace {

std::string slurp(const std::string& path) {
  // Binary mode keeps the line endings as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string tabs(std::string s) {
  // The example layout writes tabs as U+2192.
  const std::string arrow = "\xe2\x86\x92";
  for (std::size_t p; (p = s.find(arrow)) != std::string::npos;) s.replace(p, arrow.size(), "\t");
  return s;
}

// A single-quoted JavaScript string literal starting at `p`.
std::string js_string(const std::string& s, std::size_t& p) {
  // On entry `p` is at the opening quote; on return it is just past the closing one, so the caller
  // can search on from there.
  std::string out;
  char quote = s[p++];
  while (p < s.size() && s[p] != quote) {
    char c = s[p++];
    if (c != '\\') {
      out += c;
      continue;
    }
    // The character after a backslash is taken here, so an escaped quote never reaches the loop's
    // end test.
    char e = s[p++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case 'x':
        // The two digits name a code point, not a raw byte: \xe9 is U+00E9, which takes two bytes
        // in UTF-8.
        md::detail::append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(p, 2), nullptr, 16)));
        p += 2;
        break;
      case 'u':
        if (s[p] == '{') {
          std::size_t close = s.find('}', p);
          md::detail::append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(p + 1, close - p - 1), nullptr, 16)));
          p = close + 1;
        } else {
          md::detail::append_utf8(out, static_cast<char32_t>(std::stoul(s.substr(p, 4), nullptr, 16)));
          p += 4;
        }
        break;
      default: out += e;
    }
  }
  ++p;
  return out;
}

}  // namespace

std::vector<Example> read_commonmark_examples(const std::string& path) {
  std::vector<Example> out;
  std::istringstream in(slurp(path));
  // Whole lines are compared with this long fence, so shorter code fences inside an example are
  // content.
  const std::string fence(32, '`');
  std::string line, section;
  int number = 0;
  while (std::getline(in, line)) {
    // Only lines between examples get here; a "#" line inside one is read by the inner loop and
    // leaves the section alone.
    if (line.rfind("#", 0) == 0) {
      std::size_t sp = line.find(' ');
      if (sp != std::string::npos) section = line.substr(sp + 1);
      continue;
    }
    if (line != fence + " example") continue;
    Example ex;
    // Numbers come from the order in the file, starting at 1; the list of known pulldown-cmark
    // differences relies on them.
    ex.number = ++number;
    ex.section = section;
    bool in_html = false;
    while (std::getline(in, line) && line != fence) {
      // Only the first "." line divides the two halves; a later one belongs to the HTML.
      if (!in_html && line == ".") {
        in_html = true;
        continue;
      }
      (in_html ? ex.html : ex.markdown) += line + "\n";
    }
    ex.markdown = tabs(ex.markdown);
    ex.html = tabs(ex.html);
    out.push_back(ex);
  }
  return out;
}

std::vector<Example> read_gfm_examples(const std::string& path) {
  std::vector<Example> out;
  std::string s = slurp(path);
  std::size_t p = 0;
  // Each entry needs its keys in the order section, example, markdown, html. `p` moves past each
  // string before the next search, so key-like text inside a value is not matched.
  while ((p = s.find("section: ", p)) != std::string::npos) {
    Example ex;
    p += 9;
    ex.section = js_string(s, p);
    p = s.find("example: ", p) + 9;
    ex.number = std::stoi(s.substr(p));
    p = s.find("markdown: ", p) + 10;
    ex.markdown = js_string(s, p);
    p = s.find("html: ", p) + 6;
    ex.html = js_string(s, p);
    out.push_back(ex);
  }
  return out;
}

}  // namespace md::test
