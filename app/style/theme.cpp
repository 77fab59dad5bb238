/*
 * Turns the theme's colors.toml and vesk.css into one filled-in Theme. load_theme runs the steps
 * in order: the TOML text becomes a map of colour values and a light flag, theme_from_colors picks
 * or mixes each field from that map, and the CSS text then replaces single fields by name. Lines
 * that do not parse are skipped, so a damaged file costs only the colours it fails to give. The
 * colour arithmetic works on "#rrggbb" strings and returns the same form.
 */
#include "app/style/theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

// Goes through parse_colors_toml like a file from disk, so it has to keep to the `key = "value"`
// lines that parser accepts.
const std::string_view DEFAULT_COLORS_TOML =
    "\n"
    "mode = \"dark\"\n"
    "accent = \"#d42a3a\"\n"
    "selection = \"#3a1218\"\n"
    "muted = \"#6e6a66\"\n"
    "background = \"#000000\"\n"
    "foreground = \"#e6e1da\"\n"
    "bright_foreground = \"#f4efe8\"\n"
    "red = \"#d42a3a\"\n"
    "yellow = \"#d9a441\"\n"
    "green = \"#8faa7a\"\n"
    "cyan = \"#7fa8a8\"\n"
    "blue = \"#6f8fb5\"\n"
    "magenta = \"#b55a7a\"\n";

namespace {

// The cast matters: isxdigit is undefined for negative values, which bytes above 0x7F are where
// char is signed.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "#" and six hexadecimal digits, in either case.
bool is_hex_colour(std::string_view s) {
  return s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), is_hex);
}

// Touches A to Z alone, whatever the locale, so the bytes of other UTF-8 characters pass through
// unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Lines split at LF, one CR before each LF dropped, each trimmed.
std::vector<std::string_view> theme_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Text that ends in LF yields
  // one more, empty line, and empty text yields a single empty line; both callers skip those.
  std::vector<std::string_view> lines;
  while (true) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(trim(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The sRGB curve from a 0 to 255 channel to linear light: a straight line near black, a power
// above it. 255 gives 1.
double channel_luminance(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(std::string_view colour) {
  const auto rgb = parse_hex_rgb(colour);
  return 0.2126 * channel_luminance(rgb[0]) + 0.7152 * channel_luminance(rgb[1]) +
         0.0722 * channel_luminance(rgb[2]);
}

}  // namespace

// Must list the members in the order of THEME_FIELDS, since the index found there picks the
// pointer here. The pointer leads into `t` and lasts no longer than it does; an unknown name gives
// null.
std::string* theme_field(Theme& t, std::string_view name) {
  std::string* fields[] = {&t.bg,      &t.raise,     &t.text,    &t.heading,    &t.text_dim,
                           &t.text_faint, &t.surface, &t.surface_2, &t.rule,   &t.accent,
                           &t.selection, &t.comment, &t.red,     &t.orange,     &t.yellow,
                           &t.green,   &t.cyan,      &t.blue,    &t.magenta};
  for (std::size_t i = 0; i < THEME_FIELDS.size(); ++i)
    if (THEME_FIELDS[i] == name) return fields[i];
  return nullptr;
}

fs::path omarchy_current_dir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // XDG_STATE_HOME stands in for the whole of $HOME/.local/state. A value that is not UTF-8 counts
  // as unset.
  if (state && is_utf8(state)) return fs::path(state) / "omarchy" / "current";
  const char* home = std::getenv("HOME");
  const fs::path base = (home && is_utf8(home)) ? fs::path(home) : fs::path();
  return base / ".local/state/omarchy/current";
}

std::string read_theme_css() {
  // A file that cannot be read gives empty text, which means no overrides.
  return read_utf8_file(omarchy_current_dir() / "theme" / "vesk.css").value_or(std::string());
}

// Reads each channel by itself and leaves 0 where its two digits are missing or invalid: "#d42a3a"
// gives 212, 42, 58, and "#ff" gives 255, 0, 0.
std::array<double, 3> parse_hex_rgb(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::array<double, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = i * 2;
    if (at + 2 <= text.size() && is_hex(text[at]) && is_hex(text[at + 1]))
      rgb[i] = static_cast<double>(std::strtoul(std::string(text.substr(at, 2)).c_str(), nullptr, 16));
  }
  return rgb;
}

// Weighted sum per channel; the callers here pass weights that add up to 1. mix("#e6e1da", 0.72,
// "#000000", 0.28) gives 165.6, 162 and 156.96, rounded to "#a6a29d". The clamp keeps each channel
// at two digits, so the text and its final NUL exactly fill the eight bytes.
std::string mix(std::string_view a, double wa, std::string_view b, double wb) {
  const auto x = parse_hex_rgb(a);
  const auto y = parse_hex_rgb(b);
  char out[8];
  int c[3];
  for (std::size_t i = 0; i < 3; ++i)
    c[i] = static_cast<int>(std::clamp(std::round(wa * x[i] + wb * y[i]), 0.0, 255.0));
  std::snprintf(out, sizeof out, "#%02x%02x%02x", c[0], c[1], c[2]);
  return out;
}

// The WCAG contrast ratio, the same in either argument order: 1 for equal colours, 21 for black
// and white.
double contrast(std::string_view a, std::string_view b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string theme_value(const std::map<std::string, std::string>& map,
                        const std::vector<std::string_view>& keys, std::string_view fallback) {
  // The order of the keys is the preference; the first one present wins, even if a later one is
  // present too.
  for (auto key : keys)
    if (auto it = map.find(std::string(key)); it != map.end()) return it->second;
  return std::string(fallback);
}

ThemeColors parse_colors_toml(std::string_view text) {
  ThemeColors out;
  for (std::string_view line : theme_lines(text)) {
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key(trim(line.substr(0, eq)));
    std::string_view value = trim(line.substr(eq + 1));
    if (value.empty() || value.front() != '"') continue;
    value.remove_prefix(1);
    // Whatever follows the closing quote is ignored, so a trailing comment does no harm.
    const std::string_view content = value.substr(0, value.find('"'));
    // "light" alone turns the flag on; another value, such as "dark", turns it off.
    if (key == "mode") {
      if (content.size() == 5) {
        out.light = content == "light";
        continue;
      }
      out.light = false;
    }
    // A value in another form is left out of the map, so theme_value moves on to its next key or
    // the fallback. A repeated key keeps its last valid value.
    if (is_hex_colour(content)) out.colors[key] = ascii_lower(content);
  }
  return out;
}

Theme theme_from_colors(const ThemeColors& colors) {
  const auto& m = colors.colors;
  Theme t;
  t.light = colors.light;
  // Background and text come first because the mixes below are built from them.
  t.bg = theme_value(m, {"background", "bg"}, "#000000");
  t.text = theme_value(m, {"foreground", "fg"}, "#e6e1da");
  t.heading = theme_value(m, {"bright_foreground", "foreground"}, t.text);

  // If color8 exists, muted is not tried, even when color8 is too faint. A colour below 3:1
  // against the background gives way to an even mix of text and background; the default "#6e6a66"
  // on black reaches about 3.9 and stays.
  const auto candidate = m.count("color8") ? m.find("color8") : m.find("muted");
  t.comment = (candidate != m.end() && contrast(candidate->second, t.bg) >= 3.0)
                  ? candidate->second
                  : mix(t.text, 0.5, t.bg, 0.5);
  const auto lighter = m.find("lighter_background");
  // A light theme gets the mix even when it names a lighter_background.
  t.raise = (lighter != m.end() && !t.light) ? lighter->second : mix(t.bg, 0.94, t.text, 0.06);

  t.red = theme_value(m, {"red", "color1"}, "#d42a3a");
  t.yellow = theme_value(m, {"yellow", "color3"}, "#d9a441");
  // Needs red and yellow already set: the defaults mix to "#d7673e".
  t.orange = theme_value(m, {"orange"}, mix(t.red, 0.5, t.yellow, 0.5));
  t.text_dim = mix(t.text, 0.72, t.bg, 0.28);
  t.text_faint = mix(t.text, 0.54, t.bg, 0.46);
  t.surface = mix(t.bg, 0.955, t.text, 0.045);
  t.surface_2 = mix(t.bg, 0.91, t.text, 0.09);
  t.rule = mix(t.bg, 0.85, t.text, 0.15);
  t.accent = theme_value(m, {"accent", "blue"}, "#d42a3a");
  t.selection = theme_value(m, {"selection", "selection_background"}, mix(t.bg, 0.8, t.text, 0.2));
  t.green = theme_value(m, {"green", "color2"}, "#8faa7a");
  t.cyan = theme_value(m, {"cyan", "color6"}, "#7fa8a8");
  t.blue = theme_value(m, {"blue", "color4"}, "#6f8fb5");
  t.magenta = theme_value(m, {"magenta", "color5"}, "#b55a7a");
  return t;
}

void apply_css_overrides(Theme& theme, std::string_view css) {
  static constexpr std::string_view DEFINE = "@define-color";
  for (std::string_view line : theme_lines(css)) {
    // The keyword is 13 characters long, so this length check also keeps substr(13) within the
    // line.
    if (line.size() <= 12 || line.substr(0, DEFINE.size()) != DEFINE) continue;
    std::istringstream words(std::string(line.substr(13)));
    std::string name, value;
    if (!(words >> name >> value)) continue;
    while (!value.empty() && value.back() == ';') value.pop_back();
    value = ascii_lower(value);
    if (!is_hex_colour(value)) continue;
    // Runs after the mixing, so a new "bg" or "text" does not change the colours derived from the
    // old one.
    if (std::string* field = theme_field(theme, name)) *field = value;
  }
}

Theme load_theme() {
  const fs::path dir = omarchy_current_dir() / "theme";
  const auto toml = read_utf8_file(dir / "colors.toml");
  // The defaults replace a file that cannot be read. One that reads but lacks keys gets the
  // fallbacks of theme_from_colors instead.
  Theme theme = theme_from_colors(parse_colors_toml(toml ? *toml : DEFAULT_COLORS_TOML));
  apply_css_overrides(theme, read_theme_css());
  return theme;
}

}  // namespace vesk
