/*
 * Checks the tag set that build_tag_set puts into a GtkTextTagTable against a list written out by
 * hand. expected_rows gives the tags in creation order with the properties they start with, and
 * the main test walks it once, comparing priority, "-set" flags and, through expect_value, the
 * values themselves. Row order is part of the expectation, because GTK ranks tags in the order
 * they are added. The other tests cover starting layout values, names in the table, ownership,
 * independence of two sets and the lookup of an unknown name.
 */
#include "app/style/tags.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace vesk {
namespace {

using Value = std::variant<double, std::string>;
// One property a tag must carry after creation. Numbers, booleans and enums all travel as double
// and are converted to the property's own type in expect_value, so 1.0 means TRUE for
// "strikethrough". For "tabs" the number is the position of a single tab stop in pixels.
struct Expect {
  const char* prop;
  Value value;
};
// An empty props list is a check too: the tag must then have none of the WATCHED properties set.
struct Row {
  std::string name;
  std::vector<Expect> props;
};

const double BOLD = 700, ITALIC = PANGO_STYLE_ITALIC;
// Code, source and link text: no hyphen where a word is broken.
const Expect NO_HYPHENS = {"insert-hyphens", 0.0};

// A row's index is the priority its tag must have, so a new tag belongs at its place in the
// creation order, and the totals and the offset 39 used by the tests move with it. The first
// literal holds rows 0 to 30.
std::vector<Row> expected_rows() {
  std::vector<Row> rows = {
      {"body", {{"line-height", 1.246154}}},
      {"codefile", {{"line-height", 1.1742424}, NO_HYPHENS}},
      {"edit", {{"tabs", 41.0}}},
      {"edit_mono",
       {{"family", "monospace"},
        {"scale", 0.82},
        {"line-height", 1.1363636},
        {"wrap-mode", double(GTK_WRAP_CHAR)},
        {"tabs", 33.0},
        NO_HYPHENS}},
      {"h1",
       {{"scale", 1.72},
        {"weight", BOLD},
        {"line-height", 0.8846154},
        {"pixels-above-lines", 4.0},
        {"pixels-below-lines", 20.0}}},
      {"h2",
       {{"scale", 1.41},
        {"weight", BOLD},
        {"line-height", 0.923077},
        {"pixels-above-lines", 28.0},
        {"pixels-below-lines", 10.0}}},
      {"h3",
       {{"scale", 1.18},
        {"weight", BOLD},
        {"line-height", 0.9615385},
        {"pixels-above-lines", 22.0},
        {"pixels-below-lines", 6.0}}},
      {"strong", {{"weight", BOLD}}},
      {"em", {{"style", ITALIC}}},
      {"strike", {{"strikethrough", 1.0}}},
      {"quote", {{"style", ITALIC}}},
      {"callout", {}},
      {"callout_title", {{"weight", BOLD}, {"pixels-below-lines", 4.0}}},
      {"codeblock",
       {{"family", "monospace"},
        {"scale", 0.82},
        {"line-height", 1.1363636},
        {"wrap-mode", double(GTK_WRAP_WORD_CHAR)},
        NO_HYPHENS}},
      {"table", {{"scale", 0.88}, {"line-height", 1.1153847}, {"wrap-mode", double(GTK_WRAP_NONE)}}},
      {"th", {{"weight", BOLD}}},
      {"row_top", {{"pixels-above-lines", 7.0}}},
      {"row_end", {{"pixels-below-lines", 7.0}}},
      {"code", {{"family", "monospace"}, {"scale", 0.82}, {"style", double(PANGO_STYLE_NORMAL)}, NO_HYPHENS}},
      {"cellcode", {{"family", "monospace"}, {"scale", 0.78}, {"style", double(PANGO_STYLE_NORMAL)}, NO_HYPHENS}},
      {"link", {{"underline", double(PANGO_UNDERLINE_SINGLE)}, NO_HYPHENS}},
      {"wikilink", {{"underline", double(PANGO_UNDERLINE_SINGLE)}, NO_HYPHENS}},
      {"unresolved", {{"underline", double(PANGO_UNDERLINE_SINGLE)}, NO_HYPHENS}},
      {"hl", {}},
      {"tag", {}},
      {"pad", {{"family", "iA Writer Quattro S"}, {"scale", 1.0}}},
      {"meta",
       {{"family", "monospace"},
        {"scale", 0.7},
        {"line-height", 1.060606},
        {"pixels-below-lines", 22.0}}},
      {"bullet", {{"family", "monospace"}}},
      {"done", {{"strikethrough", 1.0}}},
      {"faint", {}},
      {"hr", {{"justification", double(GTK_JUSTIFY_CENTER)}}},
  };
  // These eight rows take indexes 31 to 38, which puts the first syntax tag at 39.
  for (const char* c : {"blue", "cyan", "green", "yellow", "orange", "red", "magenta", "gray"})
    rows.push_back({std::string("c_") + c, {}});
  // The syntax tags, written out so that a slip in HIGHLIGHT_NAMES shows.
  const char* const syntax[] = {
      "attribute", "boolean", "comment", "constant", "constant.builtin", "constructor", "embedded",
      "escape", "function", "function.builtin", "function.macro", "function.method", "keyword",
      "label", "module", "namespace", "number", "operator", "property", "punctuation",
      "punctuation.special", "string", "string.escape", "string.regexp", "string.special", "tag",
      "type", "type.builtin", "variable", "variable.builtin", "variable.parameter",
      "markup.heading", "markup.list"};
  // As a string_view, h compares by content below; with a plain const char* the == would compare
  // addresses.
  for (std::string_view h : syntax) {
    std::vector<Expect> props;
    if (h == "comment" || h == "module" || h == "namespace" || h == "variable.parameter")
      props = {{"style", ITALIC}};
    if (h == "markup.heading") props = {{"weight", BOLD}};
    // The prefix keeps the names apart: "tag" and "syn:tag" are both in the set.
    rows.push_back({"syn:" + std::string(h), props});
  }
  // Rows 72 to 96: the nine here, then 2 * 2 * 4 = 16 from the loops below.
  std::vector<Row> tail = {
      {"li0", {}},
      {"li1", {}},
      {"li2", {}},
      {"li3", {}},
      {"quote_li0", {}},
      {"quote_li1", {}},
      {"quote_li2", {}},
      {"quote_li3", {}},
      {"quote_code", {}},
  };
  // Blocks after a list item's first line: text, then code; by depth, then
  // inside a quote.
  for (const char* kind : {"text", "code"})
    for (const char* quoted : {"", "quote_"})
      for (int d = 0; d < 4; ++d)
        tail.push_back({std::string(quoted) + "li" + std::to_string(d) + "_" + kind, {}});
  // Rows 97 to 106. They come last so that they outrank the rest, for example "hidden" at 101 over
  // "syn:comment" at 41.
  std::vector<Row> end = {
      {"li", {{"pixels-below-lines", 5.0}}},
      {"gap", {{"pixels-below-lines", 16.0}}},
      {"box_top", {{"pixels-above-lines", 16.0}}},
      {"box_bottom", {{"pixels-below-lines", 30.0}}},
      {"hidden", {{"invisible", 1.0}}},
      {"locked", {{"editable", 0.0}}},
      {"space_break", {}},
      {"word_break", {}},
      {"match", {}},
      {"match_cur", {}},
  };
  rows.insert(rows.end(), tail.begin(), tail.end());
  rows.insert(rows.end(), end.begin(), end.end());
  return rows;
}

// Every property a tag may receive at creation, by its "-set" flag.
const char* const WATCHED[] = {
    "line-height", "scale",      "weight",         "style",       "strikethrough",
    "family",      "wrap-mode",  "tabs",           "underline",   "justification",
    "invisible",   "editable",   "pixels-above-lines", "pixels-below-lines",
    "foreground",  "background", "size",           "left-margin", "right-margin",
    "indent",      "insert-hyphens"};

// Reads the property back through its GParamSpec and compares it in its native type. A failed
// ASSERT leaves only this function, so the calling test still goes on to the next property.
void expect_value(GtkTextTag* tag, const std::string& name, const Expect& e) {
  SCOPED_TRACE(name + " " + e.prop);
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(tag), e.prop);
  ASSERT_NE(spec, nullptr);
  GValue v = G_VALUE_INIT;
  // Initialised with the property's declared type, so GObject hands the value over without
  // converting it.
  g_value_init(&v, G_PARAM_SPEC_VALUE_TYPE(spec));
  g_object_get_property(G_OBJECT(tag), e.prop, &v);
  GType type = G_PARAM_SPEC_VALUE_TYPE(spec);
  // Tab arrays are boxed, a fundamental type the switch below would report as unexpected, so they
  // are handled first.
  if (type == PANGO_TYPE_TAB_ARRAY) {
    auto* tabs = static_cast<PangoTabArray*>(g_value_get_boxed(&v));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(pango_tab_array_get_size(tabs), 1);
    // Without this check a position in Pango units could pass for one in pixels.
    EXPECT_TRUE(pango_tab_array_get_positions_in_pixels(tabs));
    PangoTabAlign align;
    int pos = 0;
    pango_tab_array_get_tab(tabs, 0, &align, &pos);
    EXPECT_EQ(align, PANGO_TAB_LEFT);
    EXPECT_EQ(pos, static_cast<int>(std::get<double>(e.value)));
  } else if (G_TYPE_FUNDAMENTAL(type) == G_TYPE_STRING) {
    // The std::string on the right makes this a comparison of text, not of pointers.
    EXPECT_EQ(g_value_get_string(&v), std::get<std::string>(e.value));
  } else {
    // std::get throws if a row gives a string for a property that is not one, so a mistake in the
    // list can't pass unnoticed.
    double want = std::get<double>(e.value);
    switch (G_TYPE_FUNDAMENTAL(type)) {
      case G_TYPE_FLOAT: EXPECT_FLOAT_EQ(g_value_get_float(&v), float(want)); break;
      case G_TYPE_DOUBLE: EXPECT_DOUBLE_EQ(g_value_get_double(&v), want); break;
      case G_TYPE_INT: EXPECT_EQ(g_value_get_int(&v), int(want)); break;
      case G_TYPE_BOOLEAN: EXPECT_EQ(bool(g_value_get_boolean(&v)), want != 0); break;
      case G_TYPE_ENUM: EXPECT_EQ(g_value_get_enum(&v), int(want)); break;
      default: ADD_FAILURE() << "unexpected property type";
    }
  }
  g_value_unset(&v);
}

// Owns the reference from gtk_text_tag_table_new. The tests declare it before the tag set, so the
// set is destroyed first and the table's reference is dropped after it.
struct Table {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  ~Table() { g_object_unref(table); }
};

TEST(TagSet, HasEveryTagInOrderWithItsCreationProperties) {
  Table t;
  auto tags = build_tag_set(t.table);
  auto rows = expected_rows();
  // Has to stop the test on failure, as the loops below index rows and use the index as the
  // priority.
  ASSERT_EQ(rows.size(), 107u);
  // Compares the names in HIGHLIGHT_NAMES, in order, with the handwritten ones: entry 0 must be
  // row 39, "syn:attribute". A reordering there fails here even if the number of names stays the
  // same.
  for (size_t i = 0; i < HIGHLIGHT_NAMES.size(); ++i)
    EXPECT_EQ("syn:" + std::string(HIGHLIGHT_NAMES[i]), rows[39 + i].name);
  EXPECT_EQ(tags->by_name.size(), 107u);
  EXPECT_EQ(gtk_text_tag_table_get_size(t.table), 107);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    GtkTextTag* tag = lookup_tag(*tags, row.name);
    // Creation order is priority order: body lowest, match_cur highest.
    EXPECT_EQ(gtk_text_tag_get_priority(tag), static_cast<int>(i));
    // Checks both directions: a listed property must be set, and an unlisted one must not be. For
    // "strong" only "weight-set" may be true, and the other 20 flags must be false. "foreground",
    // "background" and the margins are in no row, so no tag may have them at creation.
    for (const char* prop : WATCHED) {
      bool listed = false;
      for (const Expect& e : row.props) listed = listed || std::string(e.prop) == prop;
      std::string flag = std::string(prop) + "-set";
      gboolean is_set = FALSE;
      g_object_get(tag, flag.c_str(), &is_set, nullptr);
      EXPECT_EQ(bool(is_set), listed) << flag;
    }
    for (const Expect& e : row.props) expect_value(tag, row.name, e);
  }
}

TEST(TagSet, StartsWithItsInitialLayoutValues) {
  Table t;
  auto tags = build_tag_set(t.table);
  EXPECT_EQ(tags->side_margin, 143);
  EXPECT_EQ(tags->view_width, 980);
  EXPECT_DOUBLE_EQ(tags->font_px, 17.0);
  EXPECT_FALSE(tags->pango_context);
  EXPECT_TRUE(tags->table_tags.empty());
  EXPECT_EQ(tags->tag_table.get(), t.table);
}

// A lookup by name in GTK's own table succeeds only for named tags, so the other tags can be
// reached just through lookup_tag. Giving one of them a GTK name would fail here.
TEST(TagSet, OnlyHiddenIsNamedInTheTagTable) {
  Table t;
  auto tags = build_tag_set(t.table);
  EXPECT_EQ(gtk_text_tag_table_lookup(t.table, "hidden"), lookup_tag(*tags, "hidden"));
  for (const Row& row : expected_rows()) {
    if (row.name == "hidden") continue;
    EXPECT_EQ(gtk_text_tag_table_lookup(t.table, row.name.c_str()), nullptr) << row.name;
  }
}

// A tag added to the table gets the highest priority, here 107 against 106 for "match_cur". Tags
// added later thus win over the named ones where both set the same property.
TEST(TagSet, LaterTableTagOutranksAllNamedTags) {
  Table t;
  auto tags = build_tag_set(t.table);
  GtkTextTag* later = gtk_text_tag_new(nullptr);
  gtk_text_tag_table_add(t.table, later);
  EXPECT_GT(gtk_text_tag_get_priority(later),
            gtk_text_tag_get_priority(lookup_tag(*tags, "match_cur")));
  // The table took a reference of its own, so the one from gtk_text_tag_new is still held here and
  // passes to this entry.
  tags->table_tags.push_back({"10,20|300", Ref<GtkTextTag>::adopt(later), 300, 320, true});
}

// Changes a tag in one set and reads its namesake in the other, which would show 400 instead of
// 700 if the two shared tags.
TEST(TagSet, TwoSetsAreIndependent) {
  Table a, b;
  auto one = build_tag_set(a.table);
  auto two = build_tag_set(b.table);
  EXPECT_NE(lookup_tag(*one, "strong"), lookup_tag(*two, "strong"));
  g_object_set(lookup_tag(*one, "strong"), "weight", 400, nullptr);
  int weight = 0;
  g_object_get(lookup_tag(*two, "strong"), "weight", &weight, nullptr);
  EXPECT_EQ(weight, 700);
}

// Drops the creator's reference before any use, so the tag and the table live on only through what
// the tag set holds.
TEST(TagSet, KeepsTheTagsAliveAfterTheTableIsDropped) {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  auto tags = build_tag_set(table);
  g_object_unref(table);
  GtkTextTag* tag = lookup_tag(*tags, "syn:markup.list");
  EXPECT_TRUE(GTK_IS_TEXT_TAG(tag));
  EXPECT_EQ(gtk_text_tag_table_get_size(tags->tag_table.get()), 107);
}

// EXPECT_DEATH runs the lookup in a child process and matches the message against its stderr, so
// the test runner itself survives.
TEST(TagSetDeathTest, UnknownNameEndsTheProcess) {
  Table t;
  auto tags = build_tag_set(t.table);
  EXPECT_DEATH(lookup_tag(*tags, "syn:method.call"), "no entry found for key");
}

}  // namespace
}  // namespace vesk
