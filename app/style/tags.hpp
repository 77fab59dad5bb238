// A window's vocabulary of text tags: every style the renderer, the editor
// and the highlighter apply is one of these, looked up by name.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/gobj.hpp"

namespace vesk {

// The highlight names of code highlighting; their order is the index order of
// every HighlightSpan and the creation order of the "syn:" tags.
inline constexpr std::array<std::string_view, 33> HIGHLIGHT_NAMES = {
    "attribute", "boolean", "comment", "constant", "constant.builtin", "constructor", "embedded",
    "escape", "function", "function.builtin", "function.macro", "function.method", "keyword",
    "label", "module", "namespace", "number", "operator", "property", "punctuation",
    "punctuation.special", "string", "string.escape", "string.regexp", "string.special", "tag",
    "type", "type.builtin", "variable", "variable.builtin", "variable.parameter",
    "markup.heading", "markup.list"};

// The callout colour words, in the order of the "c_" tags.
inline constexpr std::array<std::string_view, 8> CALLOUT_COLOURS = {
    "blue", "cyan", "green", "yellow", "orange", "red", "magenta", "gray"};

// One tag per distinct table layout; added to the table after the named tags.
struct TableTag {
  std::string layout_key;
  Ref<GtkTextTag> text_tag;
  int32_t width = 0;
  int32_t natural_width = 0;
  bool used = false;
  bool quoted = false;  // inside a quote or callout: laid out for its room, at its text margin
  int32_t item_indent = 0;  // after a list item's first line: its text, right of the margin
};

struct TagSet {
  std::unordered_map<std::string, Ref<GtkTextTag>> by_name;
  Ref<GtkTextTagTable> tag_table;
  Ref<PangoContext> pango_context;  // the view's, once the window has one
  int32_t side_margin = 143;
  int32_t view_width = 980;
  double font_px = 17.0;
  std::vector<TableTag> table_tags;
};

// Pixels each level of a list moves its items' text right (the width of a
// bullet and its two spaces).
int32_t list_indent(double font_px);

// Blocks of a list item after its first line (a paragraph, a quote or
// callout, a code block, a table) stand at the item's text, right of its
// bullet, plus their own margins: their tags by kind, the item's depth (0 to
// 3), and whether a quote or callout holds them or their list.
enum class ItemBlock { Text, Code };
std::string_view item_block_tag(ItemBlock kind, std::size_t depth, bool quoted);

// Creates the named tags in their fixed order (which is also their
// priority) and adds them to `table`, a new, empty tag table.
std::shared_ptr<TagSet> build_tag_set(GtkTextTagTable* table);

// The tag of that name; an unknown name is a programming error and ends the process.
GtkTextTag* lookup_tag(const TagSet& tags, std::string_view name);

}  // namespace vesk
