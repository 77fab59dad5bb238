/*
 * Checks how a theme's colours reach the text tags and the view palette. The fixture builds a tag
 * set on a new tag table; a test applies a theme to it and reads the colours back from the GTK tag
 * properties as "#rrggbb" text. The built-in theme serves where exact values matter, the distinct
 * theme where the question is which field a colour came from. The palette test needs no tags and
 * compares the built struct with the theme directly.
 */
#include "app/style/tag_colours.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vesk {
namespace {

// The theme load_theme gives without any theme folder.
Theme builtin_theme() {
  Theme t;
  t.bg = "#000000";
  t.raise = "#0e0e0d";
  t.text = "#e6e1da";
  t.heading = "#f4efe8";
  t.text_dim = "#a6a29d";
  t.text_faint = "#7c7a76";
  t.surface = "#0a0a0a";
  t.surface_2 = "#151414";
  t.rule = "#232221";
  t.accent = "#d42a3a";
  t.selection = "#3a1218";
  t.comment = "#6e6a66";
  t.red = "#d42a3a";
  t.orange = "#d7673e";
  t.yellow = "#d9a441";
  t.green = "#8faa7a";
  t.cyan = "#7fa8a8";
  t.blue = "#6f8fb5";
  t.magenta = "#b55a7a";
  return t;
}

// A theme whose every field is a different colour, so a wrong field shows.
Theme distinct_theme() {
  Theme t;
  int i = 1;
  for (std::string_view field : THEME_FIELDS) {
    // Seven characters and the closing zero. Field 1 gives "#010203", field 2 "#020406"; the blue
    // part fits two digits up to field 85, where 3 * 85 = 255.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", i, 2 * i, 3 * i);
    ++i;
    *theme_field(t, field) = buf;
  }
  return t;
}

// Channels are floats from 0 to 1, so 0.5 is added before the cut to int: a channel stored as
// 58/255 may come back as 57.99 and would otherwise print as 39 instead of 3a. Alpha is dropped.
std::string hex(const GdkRGBA& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(c.red * 255 + 0.5), int(c.green * 255 + 0.5),
                int(c.blue * 255 + 0.5));
  return buf;
}

std::string tag_colour(const TagSet& tags, std::string_view name, const char* prop) {
  GdkRGBA* rgba = nullptr;
  // For a boxed property g_object_get hands out a copy that the caller frees, or null when no
  // colour is set, hence "unset".
  g_object_get(lookup_tag(tags, name), prop, &rgba, nullptr);
  if (!rgba) return "unset";
  std::string out = hex(*rgba);
  gdk_rgba_free(rgba);
  return out;
}

struct Fixture : ::testing::Test {
  // Members are initialised in the order they are declared, so the table has to stand before the
  // tag set that is built on it.
  GtkTextTagTable* table = gtk_text_tag_table_new();
  std::shared_ptr<TagSet> tags = build_tag_set(table);
  ~Fixture() override { g_object_unref(table); }
};

using TagColours = Fixture;

TEST_F(TagColours, BuiltinThemeMixesHighlightAndCurrentMatch) {
  apply_theme_to_tags(*tags, builtin_theme());
  // This equals 0.3 of yellow #d9a441 over the black background: 217, 164 and 65 become 65, 49 and
  // 20, which is #413114.
  EXPECT_EQ(tag_colour(*tags, "hl", "background-rgba"), "#413114");
  // This equals 0.55 of the accent #d42a3a over black: 212, 42 and 58 become 117, 23 and 32. The
  // plain match below takes the selection colour unmixed.
  EXPECT_EQ(tag_colour(*tags, "match_cur", "background-rgba"), "#751720");
  EXPECT_EQ(tag_colour(*tags, "match", "background-rgba"), "#3a1218");
}

TEST_F(TagColours, EachTagTakesItsThemeField) {
  Theme t = distinct_theme();
  apply_theme_to_tags(*tags, t);
  struct Case {
    const char* tag;
    const char* prop;
    std::string colour;
  };
  const char* fg = "foreground-rgba";
  // One tag can draw on several fields: "unresolved" has dim text over an underline in the rule
  // colour, and "done" uses the faint colour for both its text and its strike.
  const Case cases[] = {
      {"h1", fg, t.heading},           {"callout_title", fg, t.heading},
      {"link", fg, t.heading},         {"code", fg, t.heading},
      {"quote", fg, t.text_dim},       {"callout", fg, t.text},
      {"codeblock", fg, t.text},       {"edit_mono", fg, t.text},
      {"table", fg, t.text},           {"th", fg, t.heading},
      {"unresolved", fg, t.text_dim},  {"tag", fg, t.text_faint},
      {"hr", fg, t.text_faint},        {"done", fg, t.text_faint},
      {"done", "strikethrough-rgba", t.text_faint},
      {"code", "background-rgba", t.surface_2},
      {"cellcode", "background-rgba", t.surface_2},
      {"cellcode", fg, t.heading},
      {"link", "underline-rgba", t.accent},
      {"wikilink", "underline-rgba", t.accent},
      {"unresolved", "underline-rgba", t.rule},
      {"c_orange", fg, t.orange},      {"c_magenta", fg, t.magenta},
      {"c_gray", fg, t.text_faint},
      {"syn:keyword", fg, t.magenta},  {"syn:string", fg, t.green},
      {"syn:comment", fg, t.comment},  {"syn:punctuation", fg, t.comment},
      {"syn:function", fg, t.blue},    {"syn:number", fg, t.yellow},
      {"syn:operator", fg, t.cyan},    {"syn:markup.heading", fg, t.red},
      {"syn:embedded", fg, t.text},    {"syn:variable", fg, t.text},
      {"syn:variable.parameter", fg, t.magenta},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tag_colour(*tags, c.tag, c.prop), c.colour) << c.tag << " " << c.prop;
  // Tags the theme leaves to the stylesheet.
  for (const char* name : {"body", "codefile", "edit", "em", "li", "hidden", "locked"}) {
    // Starts as TRUE so that a read that sets nothing fails the check.
    gboolean set = TRUE;
    g_object_get(lookup_tag(*tags, name), "foreground-set", &set, nullptr);
    EXPECT_FALSE(set) << name;
  }
}

TEST_F(TagColours, EveryHighlightNameHasItsColour) {
  Theme t = distinct_theme();
  apply_theme_to_tags(*tags, t);
  for (std::string_view name : HIGHLIGHT_NAMES) {
    std::string tag = "syn:" + std::string(name);
    EXPECT_EQ(tag_colour(*tags, tag, "foreground-rgba"), highlight_colour(t, name)) << tag;
  }
  // Only these two fall back to the body text colour.
  int text_coloured = 0;
  // Adds 1 for each name whose colour is the text field. The distinct theme makes this count
  // reliable, as no other field shares that value. The table above has syn:embedded and
  // syn:variable in this colour.
  for (std::string_view name : HIGHLIGHT_NAMES) text_coloured += highlight_colour(t, name) == t.text;
  EXPECT_EQ(text_coloured, 2);
}

TEST_F(TagColours, ThemeChangeRecoloursTextAlreadyTagged) {
  // The buffer has to use the fixture's table, as GTK applies a tag only in a buffer whose table
  // holds it.
  GtkTextBuffer* buffer = gtk_text_buffer_new(table);
  gtk_text_buffer_set_text(buffer, "Title", -1);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_apply_tag(buffer, lookup_tag(*tags, "h1"), &start, &end);
  apply_theme_to_tags(*tags, builtin_theme());
  Theme other = builtin_theme();
  other.heading = "#123456";
  // The tag is not applied again after this. Text refers to the tag object, so a new colour on the
  // same object has to show on text tagged earlier.
  apply_theme_to_tags(*tags, other);

  gtk_text_buffer_get_start_iter(buffer, &start);
  GSList* on_text = gtk_text_iter_get_tags(&start);
  // Exactly one tag means the theme change added no second tag on top, and that the list's first
  // entry is the heading tag.
  ASSERT_EQ(g_slist_length(on_text), 1u);
  GdkRGBA* rgba = nullptr;
  g_object_get(on_text->data, "foreground-rgba", &rgba, nullptr);
  EXPECT_EQ(hex(*rgba), "#123456");
  gdk_rgba_free(rgba);
  // Frees the list only; the tags in it are not ours to release.
  g_slist_free(on_text);
  g_object_unref(buffer);
}

TEST_F(TagColours, UnparsableColourIsOpaqueBlack) {
  Theme t = builtin_theme();
  t.heading = "not a colour";
  apply_theme_to_tags(*tags, t);
  GdkRGBA* rgba = nullptr;
  g_object_get(lookup_tag(*tags, "h2"), "foreground-rgba", &rgba, nullptr);
  // Alpha needs a check of its own, because hex leaves it out and a fully transparent black would
  // read "#000000" too.
  EXPECT_EQ(rgba->alpha, 1.0f);
  EXPECT_EQ(hex(*rgba), "#000000");
  gdk_rgba_free(rgba);
  // One bad field must not spoil the rest: the quote tag still gets its dim text colour.
  EXPECT_EQ(tag_colour(*tags, "quote", "foreground-rgba"), "#a6a29d");
}

TEST(ViewPalette, TakesItsColoursInOrderWithGrayFromFaintText) {
  Theme t = distinct_theme();
  ViewPalette p = build_view_palette(t);
  // In the order of CALLOUT_COLOURS, so a swapped pair shows up as a wrong name or a wrong colour
  // at its index. The last entry, gray, is taken from the faint text colour.
  const std::string want[] = {t.blue, t.cyan, t.green, t.yellow, t.orange, t.red, t.magenta,
                              t.text_faint};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(p.callout_colours[i].first, CALLOUT_COLOURS[i]);
    EXPECT_EQ(hex(p.callout_colours[i].second), want[i]) << CALLOUT_COLOURS[i];
  }
  EXPECT_EQ(hex(p.bg), t.bg);
  EXPECT_EQ(hex(p.surface), t.surface);
  EXPECT_EQ(hex(p.accent), t.accent);
  EXPECT_EQ(hex(p.text_faint), t.text_faint);
  EXPECT_EQ(hex(p.text), t.text);
  EXPECT_EQ(hex(p.text_dim), t.text_dim);
  EXPECT_EQ(hex(p.rule), t.rule);
  EXPECT_EQ(hex(p.selection), t.selection);
}

}  // namespace
}  // namespace vesk
