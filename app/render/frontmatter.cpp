#include "app/render/frontmatter.hpp"

#include <optional>
#include <vector>

#include "core/unicode.hpp"

namespace vesk {
namespace {

std::string_view strip_char(std::string_view s, char q) {
  while (!s.empty() && s.front() == q) s.remove_prefix(1);
  while (!s.empty() && s.back() == q) s.remove_suffix(1);
  return s;
}

struct Display {
  std::optional<std::string> pending_key;  // a key whose list follows on "- " lines
  std::vector<std::string> list_items;
  std::vector<std::string> lines;

  void flush_key() {
    if (!pending_key) return;
    std::string line = *pending_key + " ";
    for (size_t i = 0; i < list_items.size(); ++i) {
      if (i > 0) line += ' ';
      line += list_items[i];
    }
    lines.push_back(std::move(line));
    list_items.clear();
    pending_key.reset();
  }

  void add_line(std::string_view line) {
    std::string_view t = trim_start(line);
    if (t.substr(0, 2) == "- ") {
      if (pending_key) list_items.push_back(frontmatter_value_display(*pending_key, trim(t.substr(2))));
      return;
    }
    flush_key();
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string key(trim(line.substr(0, colon)));
    std::string_view value = trim(line.substr(colon + 1));
    if (value.empty()) {
      pending_key = std::move(key);
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
      std::string joined;
      std::string_view inner = value.substr(1, value.size() - 2);
      for (size_t pos = 0; pos <= inner.size();) {
        size_t comma = inner.find(',', pos);
        if (comma == std::string_view::npos) comma = inner.size();
        std::string part = frontmatter_value_display(key, trim(inner.substr(pos, comma - pos)));
        if (!part.empty()) {
          if (!joined.empty()) joined += ' ';
          joined += part;
        }
        pos = comma + 1;
      }
      lines.push_back(key + " " + joined);
    } else {
      lines.push_back(key + " " + std::string(strip_char(value, '"')));
    }
  }
};

}  // namespace

std::string frontmatter_value_display(std::string_view key, std::string_view value) {
  std::string out(strip_char(strip_char(value, '"'), '\''));
  if (key == "tags" && !out.empty() && out.front() != '#') out.insert(out.begin(), '#');
  return out;
}

std::string frontmatter_display(std::string_view text) {
  Display d;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    d.add_line(line);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  d.flush_key();
  std::string out;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    if (i > 0) out += "    ";
    out += d.lines[i];
  }
  return out;
}

}  // namespace vesk
