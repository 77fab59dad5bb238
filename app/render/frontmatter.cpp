/*
 * Shortens front matter to one display line using plain string cuts, without parsing YAML. The
 * text goes line by line into Display::add_line, which finishes a part at once or, for a key with
 * no value, holds the key until its "- " items have been read. Key and item views point into the
 * original text, so Shown can note where they came from, and it shifts those notes whenever pieces
 * are joined.
 */
#include "app/render/frontmatter.hpp"

#include <optional>

#include "core/unicode.hpp"

namespace vesk {
namespace {

// Repeated quotes go too, and the two ends are cut independently: `""a"` gives `a`, and a string
// of nothing but quotes gives an empty view.
std::string_view strip_char(std::string_view s, char q) {
  while (!s.empty() && s.front() == q) s.remove_prefix(1);
  while (!s.empty() && s.back() == q) s.remove_suffix(1);
  return s;
}

// A shown text, and where its characters taken from the front matter begin:
// (byte of the shown text, byte of the front matter text).
struct Shown {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> anchors;

  // Appends `part`, a view into `source` (empty `source`: not from it), after
  // `prefix`.
  void append(std::string_view prefix, std::string_view part, std::string_view source) {
    text.append(prefix);
    // The anchor is taken after the prefix, so for a tag shown as "#work" with an added '#', it
    // points at byte 1, the 'w'. The subtraction needs `part` to lie inside `source`.
    if (!source.empty() && !part.empty()) anchors.emplace_back(text.size(), part.data() - source.data());
    text.append(part);
  }
  void append(const Shown& other) {
    // Anchors are shifted by the length before `other.text` is added, so this must come before the
    // append.
    for (const auto& [at, from] : other.anchors) anchors.emplace_back(text.size() + at, from);
    text += other.text;
  }
};

struct Display {
  std::string_view source;
  std::optional<std::string_view> pending_key;  // a key whose list follows on "- " lines
  std::vector<Shown> list_items;
  std::vector<Shown> lines;

  // A value as shown: without its quotes, a tag with its '#'.
  Shown value(std::string_view key, std::string_view v) const {
    const std::string_view bare = strip_char(strip_char(v, '"'), '\'');
    Shown s;
    s.append(key == "tags" && !bare.empty() && bare.front() != '#' ? "#" : "", bare, source);
    return s;
  }

  // A key whose list had no items still yields a line: the key and a space.
  void flush_key() {
    if (!pending_key) return;
    Shown line;
    line.append("", *pending_key, source);
    line.text += ' ';
    for (size_t i = 0; i < list_items.size(); ++i) {
      if (i > 0) line.text += ' ';
      line.append(list_items[i]);
    }
    lines.push_back(std::move(line));
    list_items.clear();
    pending_key.reset();
  }

  void add_line(std::string_view line) {
    std::string_view t = trim_start(line);
    // Indentation is ignored, so nested items join the same list. An item with no key waiting is
    // dropped.
    if (t.substr(0, 2) == "- ") {
      if (pending_key) list_items.push_back(value(*pending_key, trim(t.substr(2))));
      return;
    }
    flush_key();
    // The first colon splits, so "time: 10:30" keeps "10:30" as its value.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view key = trim(line.substr(0, colon));
    std::string_view v = trim(line.substr(colon + 1));
    Shown out;
    out.append("", key, source);
    out.text += ' ';
    if (v.empty()) {
      pending_key = key;
      return;
    }
    if (v.size() >= 2 && v.front() == '[' && v.back() == ']') {
      std::string_view inner = v.substr(1, v.size() - 2);
      bool first = true;
      // With `<=`, an empty list takes one turn, whose empty part is skipped. For "a, b" the parts
      // start at 0 and 2, then pos becomes 5, past the size of 4.
      for (size_t pos = 0; pos <= inner.size();) {
        size_t comma = inner.find(',', pos);
        if (comma == std::string_view::npos) comma = inner.size();
        Shown part = value(key, trim(inner.substr(pos, comma - pos)));
        if (!part.text.empty()) {
          if (!first) out.text += ' ';
          out.append(part);
          first = false;
        }
        pos = comma + 1;
      }
    } else {
      // A plain value bypasses value(): "tags: work" shows as "tags work".
      out.append("", strip_char(v, '"'), source);
    }
    lines.push_back(std::move(out));
  }
};

}  // namespace

std::string frontmatter_value_display(std::string_view key, std::string_view value) {
  std::string out(strip_char(strip_char(value, '"'), '\''));
  if (key == "tags" && !out.empty() && out.front() != '#') out.insert(out.begin(), '#');
  return out;
}

FrontmatterDisplay frontmatter_display_mapped(std::string_view text) {
  Display d{text};
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    d.add_line(line);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  // A list at the very end has no later line to close it.
  d.flush_key();
  Shown out;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    if (i > 0) out.text += "    ";
    out.append(d.lines[i]);
  }
  return {std::move(out.text), std::move(out.anchors)};
}

std::string frontmatter_display(std::string_view text) { return frontmatter_display_mapped(text).text; }

}  // namespace vesk
