/*
 * Checks how colours get from colors.toml text and CSS overrides into a Theme, and from there into
 * the application's style sheet. Most cases run parse_colors_toml and theme_from_colors on short
 * strings, while the folder tests point environment variables at a temporary directory and go
 * through load_theme. Expected colours are mostly written as literals, so a change to a default or
 * to the rounding in mix shows up here.
 */
#include <gtest/gtest.h>

#include "app/style/app_css.hpp"
#include "app/style/theme.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

// The defaults take the same path as a user's file: parsed first, then turned into a theme.
Theme builtin() { return theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML)); }

TEST(Theme, BuiltInColours) {
  EXPECT_EQ(DEFAULT_COLORS_TOML.size(), 257u);
  const Theme expected{"#000000", "#0e0e0d", "#e6e1da", "#f4efe8", "#a6a29d", "#7c7a76", "#0a0a0a",
                       "#151414", "#232221", "#d42a3a", "#3a1218", "#6e6a66", "#d42a3a", "#d7673e",
                       "#d9a441", "#8faa7a", "#7fa8a8", "#6f8fb5", "#b55a7a", false};
  EXPECT_EQ(builtin(), expected);
  EXPECT_EQ(load_theme(), expected);  // no theme folder in the sandbox
}

TEST(Theme, ColoursTomlRules) {
  struct Case {
    const char* toml;
    const char* field;
    const char* value;
  };
  // A case expecting "#e6e1da" is a rejected value: the built-in text colour stays. Orange is the
  // even mix of red and yellow, so for color1 the first channel is (0 + 217) / 2 = 108.5, rounded
  // to 109, or 6d. The "#73716d" for a dim color8 equals the midpoint of the default text and
  // black: 230 / 2 = 115, or 73.
  const Case cases[] = {
      {"foreground = \"#ABCDEF\"", "text", "#abcdef"},
      {"foreground = '#abcdef'\nfg = \"#111111\"", "text", "#111111"},
      {"foreground = #abcdef", "text", "#e6e1da"},
      {"foreground = \"#abc\"", "text", "#e6e1da"},
      {"foreground = \"rgba(1,2,3,1)\"", "text", "#e6e1da"},
      {"blue = \"#0000ff\"", "accent", "#0000ff"},
      {"red = \"#ff0000\"\nyellow = \"#ffff00\"", "orange", "#ff8000"},
      {"color1 = \"#000000\"", "orange", "#6d5221"},  // .5 rounds away from zero
      {"color8 = \"#111111\"\nmuted = \"#888888\"", "comment", "#73716d"},  // dim color8 → mix
      {"muted = \"#888888\"", "comment", "#888888"},
      {"  # foreground = \"#ffffff\"\r\nbackground = \"#ffffff\"\r\n", "bg", "#ffffff"},
      {"foreground = \"#123456\" # trailing\nforeground = \"#654321\"", "text", "#654321"},
      {"foreground = \"#123456", "text", "#123456"},  // no closing quote: up to the end
  };
  for (const auto& c : cases) {
    Theme t = theme_from_colors(parse_colors_toml(c.toml));
    EXPECT_EQ(*theme_field(t, c.field), c.value) << c.toml;
  }
}

TEST(Theme, ModeAndRaise) {
  auto light = parse_colors_toml("mode = \"light\"\nlighter_background = \"#ffffff\"\nbackground = \"#eeeeee\"");
  EXPECT_TRUE(light.light);
  // In light mode lighter_background is not used; raise is the background with a little text
  // colour. The red channel is 238 * 0.94 + 230 * 0.06 = 237.52, so 238.
  EXPECT_EQ(theme_from_colors(light).raise, mix("#eeeeee", 0.94, "#e6e1da", 0.06));
  auto dark = parse_colors_toml("mode = \"dark\"\nlighter_background = \"#222222\"");
  EXPECT_FALSE(dark.light);
  EXPECT_EQ(theme_from_colors(dark).raise, "#222222");
  // The later line counts, and "lights" is not accepted as a form of "light".
  EXPECT_FALSE(parse_colors_toml("mode = \"light\"\nmode = \"lights\"").light);
}

// Names are case-sensitive and values need six digits, so "Accent" and "#fff" change nothing, nor
// does a definition without a value. A doubled semicolon does no harm. Comparing whole themes also
// proves that a new bg leaves the colours derived from it alone.
TEST(Theme, CssOverridesChangeOnlyTheirField) {
  Theme t = builtin();
  apply_css_overrides(t,
                      "@define-color accent #ABCDEF;\n"
                      "@define-color surface_2 #010203;;\n"
                      "@define-color Accent #ffffff;\n"
                      "@define-color rule #fff;\n"
                      "@define-color bg #202020;\n"
                      "@define-color text\n"
                      "window { color: red; }\n");
  Theme expected = builtin();
  expected.accent = "#abcdef";
  expected.surface_2 = "#010203";
  expected.bg = "#202020";
  EXPECT_EQ(t, expected);
}

TEST(Theme, ReadsTheCurrentThemeFolder) {
  test::TempDir state;
  // Set before load_theme, which finds the folder through this variable.
  test::ScopedEnv env("XDG_STATE_HOME", state.path().string());
  test::write_file(state / "omarchy/current/theme/colors.toml", "accent = \"#112233\"\n");
  test::write_file(state / "omarchy/current/theme/vesk.css", "@define-color red #445566;\n");
  Theme t = load_theme();
  EXPECT_EQ(t.accent, "#112233");
  EXPECT_EQ(t.red, "#445566");
  EXPECT_EQ(t.orange, mix("#d42a3a", 0.5, "#d9a441", 0.5));  // mixes ignore overrides
  EXPECT_EQ(read_theme_css(), "@define-color red #445566;\n");
}

TEST(Theme, CurrentDirRules) {
  {
    // A relative value is used as it stands. The inner block ends this override before both
    // variables are removed below, where the result falls back to a relative path.
    test::ScopedEnv s("XDG_STATE_HOME", "rel");
    EXPECT_EQ(omarchy_current_dir(), "rel/omarchy/current");
  }
  test::ScopedEnv s("XDG_STATE_HOME", std::nullopt), h("HOME", std::nullopt);
  EXPECT_EQ(omarchy_current_dir(), ".local/state/omarchy/current");
}

TEST(Theme, HexAndMix) {
  EXPECT_EQ(parse_hex_rgb("##ff8000"), (std::array<double, 3>{255, 128, 0}));
  // Each pair is read on its own: "fz" is not hex and gives 0, "ff" gives 255, and the missing
  // third pair gives 0.
  EXPECT_EQ(parse_hex_rgb("#fzff"), (std::array<double, 3>{0, 255, 0}));
  EXPECT_EQ(mix("#ffffff", 0.7, "#ffffff", 0.7), "#ffffff");  // clamped
  EXPECT_EQ(mix("#010101", 0.5, "#000000", 0.5), "#010101");  // 0.5 rounds up
  EXPECT_NEAR(contrast("#6e6a66", "#000000"), 3.9, 0.05);
}

TEST(AppCss, SizesAndShadow) {
  struct Case {
    std::uint32_t size;
    const char* body;
    const char* code;
  };
  // Sizes are percentages of 17px for body text and 14px for code. The products are printed as
  // unrounded doubles, so 17 * 1.1 appears as 18.700000000000003.
  const Case cases[] = {{100, "17", "14"},
                        {110, "18.700000000000003", "15.400000000000002"},
                        {135, "22.950000000000003", "18.900000000000002"},
                        {70, "11.899999999999999", "9.799999999999999"}};
  for (const auto& c : cases) {
    const std::string css = build_app_css(builtin(), c.size);
    // The neighbouring text in each search string ties the size to its own rule, so body and code
    // sizes can't be mistaken for each other.
    EXPECT_NE(css.find(std::string("font-size: ") + c.body + "px;\n  caret-color"), std::string::npos) << c.size;
    EXPECT_NE(css.find(std::string("monospace;\n  font-size: ") + c.code + "px;"), std::string::npos) << c.size;
  }
  Theme light = builtin();
  light.light = true;
  EXPECT_NE(build_app_css(light, 100).find("box-shadow: 0 18px 50px rgba(40,30,20,0.18);"), std::string::npos);
  EXPECT_NE(build_app_css(builtin(), 100).find("box-shadow: 0 18px 50px rgba(0,0,0,0.6);"), std::string::npos);
  const std::string css = build_app_css(builtin(), 100);
  EXPECT_EQ(css.front(), '\n');
  // The search string is "{0", the start of a numbered placeholder.
  EXPECT_EQ(css.find('{' + std::string("0")), std::string::npos);  // every argument filled
}

}  // namespace
}  // namespace vesk
