/*
 * Colours text one line at a time by looking at characters, with no parser. for_each_line cuts the
 * text into Line views, a rule function per language adds spans in byte offsets within its line,
 * and Spans shifts them to offsets in the whole text. Spans are appended to the caller's vector,
 * which is not cleared first. Only the markdown rules carry state from line to line, a flag for
 * being inside a fence.
 */
#include "app/highlight/line_highlight.hpp"

#include "core/unicode.hpp"

namespace vesk {

namespace {

// ASCII only: bytes of multi-byte UTF-8 characters are not alphanumeric here, whatever the locale.
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One line: its content (without the line feed) and where it starts.
struct Line {
  std::string_view content;
  size_t offset;
  size_t indent;  // white space at the start of the content
  std::string_view trimmed;
};

// Calls `f(line)` for every line of `text`.
template <class F>
void for_each_line(std::string_view text, F f) {
  size_t offset = 0;
  // Empty text gives no line, and a final line feed opens no further one: "a\n" is one line,
  // "a\n\nb" is three with an empty one between.
  while (offset < text.size()) {
    size_t feed = text.find('\n', offset);
    size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view content = text.substr(offset, end - offset);
    std::string_view trimmed = trim_start(content);
    f(Line{content, offset, content.size() - trimmed.size(), trimmed});
    offset = feed == std::string_view::npos ? text.size() : feed + 1;
  }
}

class Spans {
 public:
  // Passed by value, but each copy refers to the same vector, so added spans land in the caller's
  // list.
  Spans(std::vector<HighlightSpan>& out, size_t base) : out_(out), base_(base) {}
  // With a base of 10, bytes 2 to 5 of the line become 12 to 15 of the text; the end is exclusive.
  void add(size_t start, size_t end, std::string_view name) {
    out_.push_back({base_ + start, base_ + end, highlight_index(name)});
  }

 private:
  std::vector<HighlightSpan>& out_;
  size_t base_;
};

// Through the next `close` after `from`, or to the end without one.
size_t through(std::string_view s, std::string_view close, size_t from) {
  size_t at = s.find(close, from);
  return at == std::string_view::npos ? s.size() : at + close.size();
}

void conf_line(const Line& line, Spans spans) {
  std::string_view c = line.content;
  if (line.trimmed.starts_with('#') || line.trimmed.starts_with(';')) {
    spans.add(line.indent, c.size(), "comment");
    return;
  }
  // White space after the ']' is allowed, and the span runs over it to the line's end.
  if (line.trimmed.starts_with('[') && trim_end(line.trimmed).ends_with(']')) {
    spans.add(line.indent, c.size(), "type");
    return;
  }
  if (size_t eq = c.find('='); eq != std::string_view::npos) {
    // In "name = x" the '=' is at 5 and the trimmed key ends at 4, giving a property over 0 to 4.
    // A line that starts with '=' has no key and gets the operator only.
    size_t key_end = trim_end(c.substr(0, eq)).size();
    if (key_end > line.indent) spans.add(line.indent, key_end, "property");
    spans.add(eq, eq + 1, "operator");
  }
  size_t p = 0;
  while (p < c.size()) {
    char ch = c[p];
    if (ch == '$') {
      size_t q = p + 1;
      while (q < c.size() && (is_alnum(c[q]) || c[q] == '_')) ++q;
      spans.add(p, q, "variable.builtin");
      p = q;
    } else if (is_digit(ch) && (p == 0 || !is_alnum(c[p - 1]))) {
      size_t q = p + 1;
      while (q < c.size() && (is_alnum(c[q]) || c[q] == '.')) ++q;
      spans.add(p, q, "number");
      p = q;
    } else if (ch == '"') {
      size_t q = through(c, "\"", p + 1);
      spans.add(p, q, "string");
      p = q;
    } else if (ch == '#' && p > 0 && c[p - 1] == ' ') {
      // Only a '#' right after a space starts a trailing comment, so "a#b" has none. One inside
      // quotes is not met here, as the string branch has already jumped past it.
      spans.add(p, c.size(), "comment");
      return;
    } else {
      ++p;
    }
  }
}

void diff_line(const Line& line, Spans spans) {
  std::string_view c = line.content;
  // The three-character markers must be tested first, or "+++" and "---" lines would be coloured
  // as an added or removed line.
  if (c.starts_with("+++") || c.starts_with("---")) spans.add(0, c.size(), "keyword");
  else if (c.starts_with('+')) spans.add(0, c.size(), "string");
  else if (c.starts_with('-')) spans.add(0, c.size(), "variable.builtin");
  else if (c.starts_with("@@")) spans.add(0, c.size(), "function");
}

void markdown_line(const Line& line, Spans spans, bool& in_fence) {
  std::string_view c = line.content, t = line.trimmed;
  if (t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~"))) {
    // A line starting with either marker flips the state, whichever marker opened the block.
    in_fence = !in_fence;
    spans.add(0, c.size(), "comment");
    return;
  }
  if (in_fence) {
    if (!c.empty()) spans.add(0, c.size(), "string");
    return;
  }
  if (t.starts_with('#')) {
    spans.add(0, c.size(), "markup.heading");
    return;
  }
  // The task markers stand before "- ", which would otherwise match first and leave the box
  // uncoloured. "  - [ ] a" has an indent of 2 and a six-byte marker, so the span is 2 to 8.
  for (std::string_view marker : {"- [ ] ", "- [x] ", "- ", "* ", "+ ", "> "}) {
    if (t.starts_with(marker)) {
      spans.add(line.indent, line.indent + marker.size(), "markup.list");
      break;
    }
  }
  size_t p = 0;
  while (p < c.size()) {
    if (c[p] == '`') {
      size_t q = through(c, "`", p + 1);
      spans.add(p, q, "string");
      p = q;
    } else if (c.substr(p, 2) == "[[") {
      size_t q = through(c, "]]", p + 2);
      spans.add(p, q, "function");
      p = q;
    } else {
      ++p;
    }
  }
}

}  // namespace

void highlight_conf(std::string_view text, std::vector<HighlightSpan>& out) {
  for_each_line(text, [&](const Line& line) { conf_line(line, Spans(out, line.offset)); });
}

void highlight_diff(std::string_view text, std::vector<HighlightSpan>& out) {
  for_each_line(text, [&](const Line& line) { diff_line(line, Spans(out, line.offset)); });
}

void highlight_markdown(std::string_view text, std::vector<HighlightSpan>& out) {
  // Captured by reference below, so the state lasts across lines; it starts anew for each text.
  bool in_fence = false;
  for_each_line(text,
                [&](const Line& line) { markdown_line(line, Spans(out, line.offset), in_fence); });
}

}  // namespace vesk
