/*
 * Turns the theme's colour strings into GDK colours, for the properties of a window's text tags
 * and for the palette of its note view. Both paths parse through theme_rgba and choose callout
 * colours through callout_field, so a callout's tag and its palette entry agree. Nothing is cached
 * between calls: after a theme change both public builders have to run again.
 */
#include "app/style/tag_colours.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace vesk {

namespace {

void set_rgba(const TagSet& tags, std::string_view tag, const char* property,
              std::string_view colour) {
  GdkRGBA rgba = theme_rgba(colour);
  // The variadic call checks no types, so `property` must name one that takes a GdkRGBA; nullptr
  // ends the list.
  g_object_set(lookup_tag(tags, tag), property, &rgba, nullptr);
}

void set_all(const TagSet& tags, std::initializer_list<std::string_view> names,
             const char* property, std::string_view colour) {
  for (std::string_view name : names) set_rgba(tags, name, property, colour);
}

// Returns a reference into `t`, so the result must not outlive the theme. A name not compared here
// falls through to text_faint, just as gray does.
const std::string& callout_field(const Theme& t, std::string_view colour) {
  if (colour == "blue") return t.blue;
  if (colour == "cyan") return t.cyan;
  if (colour == "green") return t.green;
  if (colour == "yellow") return t.yellow;
  if (colour == "orange") return t.orange;
  if (colour == "red") return t.red;
  if (colour == "magenta") return t.magenta;
  return t.text_faint;  // gray
}

}  // namespace

GdkRGBA theme_rgba(std::string_view colour) {
  GdkRGBA rgba{0, 0, 0, 1};
  // The copy into a std::string supplies the terminating NUL that a string_view need not have. The
  // reset keeps the result opaque black whatever a failed parse left behind.
  if (!gdk_rgba_parse(&rgba, std::string(colour).c_str())) rgba = GdkRGBA{0, 0, 0, 1};
  return rgba;
}

// Names match whole, with no fallback to a prefix: "function" is blue, "function.macro" magenta,
// and an unlisted "function.x" gets t.text. The view returned points into `t`.
std::string_view highlight_colour(const Theme& t, std::string_view name) {
  struct Row {
    std::initializer_list<std::string_view> names;
    // A pointer to member rather than a colour, so the static table, built once, serves whichever
    // theme is passed in.
    const std::string Theme::*field;
  };
  static const Row rows[] = {
      {{"attribute", "boolean", "constant", "constant.builtin", "module", "namespace", "number",
        "type"},
       &Theme::yellow},
      {{"comment", "punctuation"}, &Theme::comment},
      {{"constructor", "function", "function.builtin", "function.method", "label", "property",
        "string.special", "tag"},
       &Theme::blue},
      {{"escape", "function.macro", "keyword", "string.escape", "string.regexp", "type.builtin",
        "variable.parameter"},
       &Theme::magenta},
      {{"operator", "punctuation.special", "markup.list"}, &Theme::cyan},
      {{"string"}, &Theme::green},
      {{"variable.builtin", "markup.heading"}, &Theme::red},
  };
  for (const Row& row : rows)
    if (std::find(row.names.begin(), row.names.end(), name) != row.names.end()) return t.*row.field;
  return t.text;  // embedded, variable, and any name without a colour of its own
}

void apply_theme_to_tags(const TagSet& tags, const Theme& t) {
  const char* fg = "foreground-rgba";
  const char* bg = "background-rgba";
  const char* underline = "underline-rgba";
  set_all(tags, {"h1", "h2", "h3", "strong", "link", "wikilink", "code", "callout_title"}, fg,
          t.heading);
  set_all(tags, {"quote"}, fg, t.text_dim);
  set_all(tags, {"callout", "codeblock", "edit_mono", "table"}, fg, t.text);
  set_all(tags, {"th"}, fg, t.heading);
  set_all(tags, {"unresolved"}, fg, t.text_dim);
  set_all(tags, {"tag", "meta", "bullet", "done", "faint", "hr"}, fg, t.text_faint);
  set_all(tags, {"done"}, "strikethrough-rgba", t.text_faint);
  set_all(tags, {"code", "cellcode"}, bg, t.surface_2);
  set_all(tags, {"cellcode"}, fg, t.heading);
  // Highlighted text gets a background of its own, weighted 0.7 to the page and 0.3 to yellow.
  set_all(tags, {"hl"}, bg, mix(t.bg, 0.7, t.yellow, 0.3));
  set_all(tags, {"match"}, bg, t.selection);
  set_all(tags, {"match_cur"}, bg, mix(t.bg, 0.45, t.accent, 0.55));
  set_all(tags, {"link", "wikilink"}, underline, t.accent);
  set_all(tags, {"unresolved"}, underline, t.rule);
  // Each callout colour needs a tag named "c_" plus its name, such as "c_blue"; highlight names
  // use "syn:" likewise.
  for (std::string_view colour : CALLOUT_COLOURS)
    set_rgba(tags, "c_" + std::string(colour), fg, callout_field(t, colour));
  for (std::string_view name : HIGHLIGHT_NAMES)
    set_rgba(tags, "syn:" + std::string(name), fg, highlight_colour(t, name));
}

ViewPalette build_view_palette(const Theme& t) {
  ViewPalette p;
  // The index is shared with CALLOUT_COLOURS, which therefore must not outgrow the palette's array
  // of 8.
  for (size_t i = 0; i < CALLOUT_COLOURS.size(); ++i)
    p.callout_colours[i] = {CALLOUT_COLOURS[i], theme_rgba(callout_field(t, CALLOUT_COLOURS[i]))};
  p.bg = theme_rgba(t.bg);
  p.surface = theme_rgba(t.surface);
  p.accent = theme_rgba(t.accent);
  p.text_faint = theme_rgba(t.text_faint);
  p.text = theme_rgba(t.text);
  p.text_dim = theme_rgba(t.text_dim);
  p.rule = theme_rgba(t.rule);
  p.selection = theme_rgba(t.selection);
  return p;
}

}  // namespace vesk
