// The YAML front matter of a note, shown as one compact line of key-value pairs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// The value without surrounding double, then single quotes; a "tags" value gets a '#'.
std::string frontmatter_value_display(std::string_view key, std::string_view value);

// The display line for the collected front matter text: one "key value" part
// per key, joined by four spaces. Empty when nothing is shown.
std::string frontmatter_display(std::string_view text);

// The display line, and where each key and value shown as written begins:
// (byte of the line, byte of the front matter text), in increasing order.
struct FrontmatterDisplay {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> anchors;
};
FrontmatterDisplay frontmatter_display_mapped(std::string_view text);

}  // namespace vesk
