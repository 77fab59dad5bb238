#include "app/style/tags.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace vesk {

namespace {

// A creation property: numbers for numeric, boolean and enum properties, text
// for strings; a "tabs" property is one left stop at `number` pixels.
struct Prop {
  const char* name;
  double number = 0;
  const char* text = nullptr;
};

struct TagRow {
  const char* name;
  std::initializer_list<Prop> props;
};

constexpr double ITALIC = PANGO_STYLE_ITALIC;
constexpr double UPRIGHT = PANGO_STYLE_NORMAL;
constexpr double BOLD = 700;
constexpr double MONO_LINE = 1.1363636;
// Code, source being edited and link text break inside a word without the
// hyphen Pango would draw there: it would read as part of an identifier or URL.
constexpr Prop NO_HYPHENS = {"insert-hyphens", 0};
// Inline code stays upright in italic text, in paragraphs and table cells
// alike. Slanted, a last letter leans past its cell, where GTK paints the box
// colour of what follows over its ink ("build" read "buila"), and small code
// in a cell lost the dot of its "i" ("PhotoLıbrary").
constexpr Prop UPRIGHT_CODE = {"style", UPRIGHT};

const TagRow HEAD_TAGS[] = {
    {"body", {{"line-height", 1.246154}}},
    {"codefile", {{"line-height", 1.1742424}, NO_HYPHENS}},
    {"edit", {{"tabs", 41}}},
    {"edit_mono",
     {{"family", 0, "monospace"},
      {"scale", 0.82},
      {"line-height", MONO_LINE},
      {"wrap-mode", GTK_WRAP_CHAR},
      {"tabs", 33},
      NO_HYPHENS}},
    {"h1",
     {{"scale", 1.72},
      {"weight", BOLD},
      {"line-height", 0.8846154},
      {"pixels-above-lines", 4},
      {"pixels-below-lines", 20}}},
    {"h2",
     {{"scale", 1.41},
      {"weight", BOLD},
      {"line-height", 0.923077},
      {"pixels-above-lines", 28},
      {"pixels-below-lines", 10}}},
    {"h3",
     {{"scale", 1.18},
      {"weight", BOLD},
      {"line-height", 0.9615385},
      {"pixels-above-lines", 22},
      {"pixels-below-lines", 6}}},
    {"strong", {{"weight", BOLD}}},
    {"em", {{"style", ITALIC}}},
    {"strike", {{"strikethrough", 1}}},
    {"quote", {{"style", ITALIC}}},
    {"callout", {}},
    {"callout_title", {{"weight", BOLD}, {"pixels-below-lines", 4}}},
    {"codeblock",
     {{"family", 0, "monospace"},
      {"scale", 0.82},
      {"line-height", MONO_LINE},
      {"wrap-mode", GTK_WRAP_WORD_CHAR},
      NO_HYPHENS}},
    {"table", {{"scale", 0.88}, {"line-height", 1.1153847}, {"wrap-mode", GTK_WRAP_NONE}}},
    {"th", {{"weight", BOLD}}},
    {"row_top", {{"pixels-above-lines", 7}}},
    {"row_end", {{"pixels-below-lines", 7}}},
    {"code", {{"family", 0, "monospace"}, {"scale", 0.82}, UPRIGHT_CODE, NO_HYPHENS}},
    {"cellcode", {{"family", 0, "monospace"}, {"scale", 0.78}, UPRIGHT_CODE, NO_HYPHENS}},
    {"link", {{"underline", PANGO_UNDERLINE_SINGLE}, NO_HYPHENS}},
    {"wikilink", {{"underline", PANGO_UNDERLINE_SINGLE}, NO_HYPHENS}},
    {"unresolved", {{"underline", PANGO_UNDERLINE_SINGLE}, NO_HYPHENS}},
    {"hl", {}},
    {"tag", {}},
    {"pad", {{"family", 0, "iA Writer Quattro S"}, {"scale", 1.0}}},
    {"meta",
     {{"family", 0, "monospace"},
      {"scale", 0.7},
      {"line-height", 1.060606},
      {"pixels-below-lines", 22}}},
    {"bullet", {{"family", 0, "monospace"}}},
    {"done", {{"strikethrough", 1}}},
    {"faint", {}},
    {"hr", {{"justification", GTK_JUSTIFY_CENTER}}},
};

const TagRow TAIL_TAGS[] = {
    {"li0", {}},
    {"li1", {}},
    {"li2", {}},
    {"li3", {}},
    // Margins of lists and code inside a quote or callout, over "li0"-"li3"
    // and "codeblock", so that they sit inside its box and clear of its bar.
    {"quote_li0", {}},
    {"quote_li1", {}},
    {"quote_li2", {}},
    {"quote_li3", {}},
    {"quote_code", {}},
};

// After the margins above, which they outrank: the item's text column plus
// the block's own margins (a code block's over its quote's text).
constexpr std::string_view ITEM_BLOCK_TAGS[2][2][4] = {
    {{"li0_text", "li1_text", "li2_text", "li3_text"},
     {"quote_li0_text", "quote_li1_text", "quote_li2_text", "quote_li3_text"}},
    {{"li0_code", "li1_code", "li2_code", "li3_code"},
     {"quote_li0_code", "quote_li1_code", "quote_li2_code", "quote_li3_code"}},
};

const TagRow END_TAGS[] = {
    {"li", {{"pixels-below-lines", 5}}},
    {"gap", {{"pixels-below-lines", 16}}},
    {"box_top", {{"pixels-above-lines", 16}}},
    {"box_bottom", {{"pixels-below-lines", 30}}},
    // The view finds this one through the tag table by its GTK name.
    {"hidden", {{"invisible", 1}, {"name", 0, "hidden"}}},
    {"locked", {{"editable", 0}}},
    // A line break the renderer put in for a space (find reads it as one);
    // in a table, the tab or line break after a cell's piece that goes on in
    // the row's next line, where the layout wrapped it at a space.
    {"space_break", {}},
    // The same where the layout wrapped the cell inside a word: find reads
    // the two pieces as one word.
    {"word_break", {}},
    {"match", {}},
    {"match_cur", {}},
};

// Fills `value` for `prop` with the type the tag class declares for it.
void set_value(GObjectClass* klass, const Prop& prop, GValue* value) {
  GParamSpec* spec = g_object_class_find_property(klass, prop.name);
  if (!spec) {
    std::fprintf(stderr, "vesk: text tags have no property %s\n", prop.name);
    std::abort();
  }
  GType type = G_PARAM_SPEC_VALUE_TYPE(spec);
  g_value_init(value, type);
  switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_FLOAT: g_value_set_float(value, static_cast<float>(prop.number)); break;
    case G_TYPE_DOUBLE: g_value_set_double(value, prop.number); break;
    case G_TYPE_INT: g_value_set_int(value, static_cast<int>(prop.number)); break;
    case G_TYPE_BOOLEAN: g_value_set_boolean(value, prop.number != 0); break;
    case G_TYPE_ENUM: g_value_set_enum(value, static_cast<int>(prop.number)); break;
    case G_TYPE_STRING: g_value_set_string(value, prop.text); break;
    case G_TYPE_BOXED: {
      PangoTabArray* tabs = pango_tab_array_new_with_positions(
          1, TRUE, PANGO_TAB_LEFT, static_cast<int>(prop.number));
      g_value_take_boxed(value, tabs);
      break;
    }
    default:
      std::fprintf(stderr, "vesk: unsupported tag property %s\n", prop.name);
      std::abort();
  }
}

// One object construction carrying all of the tag's creation properties.
GtkTextTag* new_tag(std::initializer_list<Prop> props) {
  GObjectClass* klass = G_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_TEXT_TAG));
  std::vector<const char*> names;
  std::vector<GValue> values(props.size(), G_VALUE_INIT);
  size_t i = 0;
  for (const Prop& prop : props) {
    names.push_back(prop.name);
    set_value(klass, prop, &values[i++]);
  }
  GObject* tag = g_object_new_with_properties(GTK_TYPE_TEXT_TAG, static_cast<guint>(names.size()),
                                              names.data(), values.data());
  for (GValue& v : values) g_value_unset(&v);
  g_type_class_unref(klass);
  return GTK_TEXT_TAG(tag);
}

std::initializer_list<Prop> syntax_props(std::string_view name) {
  static const std::initializer_list<Prop> italic = {{"style", ITALIC}};
  static const std::initializer_list<Prop> bold = {{"weight", BOLD}};
  if (name == "comment" || name == "module" || name == "namespace" || name == "variable.parameter")
    return italic;
  if (name == "markup.heading") return bold;
  return {};
}

}  // namespace

std::shared_ptr<TagSet> build_tag_set(GtkTextTagTable* table) {
  std::vector<std::pair<std::string, GtkTextTag*>> made;
  made.reserve(106);
  for (const TagRow& row : HEAD_TAGS) made.emplace_back(row.name, new_tag(row.props));
  for (std::string_view colour : CALLOUT_COLOURS)
    made.emplace_back("c_" + std::string(colour), new_tag({}));
  for (std::string_view name : HIGHLIGHT_NAMES)
    made.emplace_back("syn:" + std::string(name), new_tag(syntax_props(name)));
  for (const TagRow& row : TAIL_TAGS) made.emplace_back(row.name, new_tag(row.props));
  for (const auto& kind : ITEM_BLOCK_TAGS)
    for (const auto& quoted : kind)
      for (std::string_view name : quoted) made.emplace_back(name, new_tag({}));
  for (const TagRow& row : END_TAGS) made.emplace_back(row.name, new_tag(row.props));

  auto tags = std::make_shared<TagSet>();
  tags->tag_table = Ref<GtkTextTagTable>::retain(table);
  tags->by_name.reserve(made.size());
  // Each tag added to a table gets a priority one above the one before it,
  // so the creation order is the priority order.
  for (auto& [name, tag] : made) {
    gtk_text_tag_table_add(table, tag);
    tags->by_name.emplace(std::move(name), Ref<GtkTextTag>::adopt(tag));
  }
  return tags;
}

int32_t list_indent(double font_px) { return static_cast<int32_t>(font_px * 1.7999999999999998); }

std::string_view item_block_tag(ItemBlock kind, std::size_t depth, bool quoted) {
  return ITEM_BLOCK_TAGS[kind == ItemBlock::Code][quoted][std::min<std::size_t>(depth, 3)];
}

GtkTextTag* lookup_tag(const TagSet& tags, std::string_view name) {
  auto it = tags.by_name.find(std::string(name));
  if (it == tags.by_name.end()) {
    std::fprintf(stderr, "vesk: no entry found for key \"%.*s\"\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  return it->second.get();
}

}  // namespace vesk
