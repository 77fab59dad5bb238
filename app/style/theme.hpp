// app/style: how text looks. The theme, text tags and their colours, tagged
// text put into a buffer, the generated stylesheet, font rules. May use only
// app/gobj.hpp and src/core.
//
// The colours of the system, taken from the current Omarchy theme.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Nineteen colours, each "#rrggbb" in lower case, and whether the theme is light.
struct Theme {
  std::string bg, raise, text, heading, text_dim, text_faint, surface, surface_2, rule, accent,
      selection, comment, red, orange, yellow, green, cyan, blue, magenta;
  bool light = false;

  bool operator==(const Theme&) const = default;
};

// The field names, also the names by which vesk.css overrides a colour.
inline constexpr std::array<std::string_view, 19> THEME_FIELDS = {
    "bg",      "raise",     "text",   "heading", "text_dim", "text_faint", "surface",
    "surface_2", "rule",    "accent", "selection", "comment", "red",       "orange",
    "yellow",  "green",     "cyan",   "blue",    "magenta"};
std::string* theme_field(Theme& theme, std::string_view name);

// Used whenever the theme's colors.toml cannot be read.
extern const std::string_view DEFAULT_COLORS_TOML;

struct ThemeColors {
  std::map<std::string, std::string> colors;
  bool light = false;
};

std::filesystem::path omarchy_current_dir();
std::string read_theme_css();
Theme load_theme();

// The pure steps of load_theme.
ThemeColors parse_colors_toml(std::string_view text);
Theme theme_from_colors(const ThemeColors& colors);
void apply_css_overrides(Theme& theme, std::string_view css);

std::string theme_value(const std::map<std::string, std::string>& map,
                        const std::vector<std::string_view>& keys, std::string_view fallback);
std::array<double, 3> parse_hex_rgb(std::string_view text);
std::string mix(std::string_view a, double wa, std::string_view b, double wb);
double contrast(std::string_view a, std::string_view b);

}  // namespace vesk
