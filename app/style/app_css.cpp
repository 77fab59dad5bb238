/*
 * Builds the application's style sheet as one string from a theme and a text size in percent. The
 * sheet is a constant template with numbered placeholders; build_app_css lists the values in
 * placeholder order and fill puts them in. Only the reading and code font sizes follow the text
 * size, by way of css_number, while the status line, palette and settings keep fixed pixel sizes.
 * No state is kept between calls, so a change of theme or size means building the whole sheet
 * again.
 */
#include "app/style/app_css.hpp"

#include <cctype>
#include <charconv>
#include <vector>

namespace vesk {

namespace {

// {N} stands for argument N.
constexpr std::string_view APP_CSS_TEMPLATE = R"(
window.vesk, window.vesk textview, window.vesk textview > text {
  background-color: {0};
  color: {1};
}
window.vesk textview {
  font-family: "iA Writer Quattro S", "IBM Plex Sans", sans-serif;
  font-size: {2}px;
  caret-color: {3};
}
window.vesk textview.code {
  font-family: monospace;
  font-size: {4}px;
}
window.vesk textview > text > selection {
  background-color: {5};
  color: {6};
}

window.vesk .status {
  font-family: monospace; font-size: 11.5px;
  color: {7};
  padding: 7px 14px 8px;
  background-color: {0};
}
window.vesk .status .mode {
  color: {8};
}
window.vesk .status .mode.edit {
  color: {3};
}
window.vesk .status .mode.error {
  color: {9};
}
window.vesk .status label.msg {
  color: {6};
}
window.vesk .status entry {
  background: transparent; border: none; box-shadow: none; outline: none;
  min-height: 0; padding: 0; margin: 0;
  font-family: monospace; font-size: 11.5px;
  color: {6};
  caret-color: {3};
}
window.vesk picture.still {
  background-color: {0};
}
window.vesk scrollbar, window.vesk scrollbar trough {
  background: transparent;
  border: none;
}
window.vesk scrollbar slider {
  background-color: {10};
  border-radius: 0;
  min-width: 4px;
}

window.vesk .palette {
  background-color: {11};
  border: 1px solid {10};
  box-shadow: 0 18px 50px {12};
}
window.vesk .palette entry {
  background: transparent; border: none; border-radius: 0; box-shadow: none; outline: none;
  border-bottom: 1px solid {10};
  min-height: 44px; padding: 0 14px;
  font-family: monospace; font-size: 14px;
  color: {6};
  caret-color: {3};
}
window.vesk .palette scrolledwindow, window.vesk .palette list {
  background: transparent;
}
window.vesk .palette list {
  padding: 6px 0;
}
window.vesk .palette row {
  padding: 6px 14px; border-radius: 0; outline: none;
  font-family: monospace; font-size: 13px;
  color: {1};
}
window.vesk .palette row:selected {
  background-color: {5};
  color: {6};
}
window.vesk .palette row label.kind {
  color: {7};
  font-size: 11.5px;
}
window.vesk .palette row.sep {
  padding: 9px 14px 3px; font-size: 10.5px; letter-spacing: 1px;
  color: {7};
}

window.vesk .complete list {
  padding: 4px 0;
}
window.vesk .complete row {
  padding: 5px 12px;
  font-size: 12.5px;
}
window.vesk .settings label.title {
  min-height: 44px; padding: 0 14px;
  border-bottom: 1px solid {10};
  font-family: monospace; font-size: 14px;
  color: {6};
}
window.vesk .settings list {
  padding: 4px 0 8px;
}
window.vesk .settings row {
  padding: 8px 14px;
}
window.vesk .settings row.sep {
  padding: 12px 14px 2px;
}
window.vesk .settings row label.sub {
  color: {7};
  font-size: 11.5px;
}
window.vesk .settings row:selected label.sub {
  color: {8};
}
window.vesk .settings row label.value {
  color: {3};
}
window.vesk .settings row:disabled {
  opacity: 0.5;
}
window.vesk .settings label.hints {
  padding: 8px 14px 9px;
  border-top: 1px solid {10};
  font-family: monospace; font-size: 11px;
  color: {7};
}
window.vesk .settings switch {
  border-radius: 0; border: 1px solid {10}; background: transparent; box-shadow: none; outline: none;
  min-width: 30px; min-height: 14px; padding: 0; margin: 0;
}
window.vesk .settings switch:checked {
  background-color: {3};
  border-color: {3};
}
window.vesk .settings switch image {
  color: transparent; opacity: 0;
  -gtk-icon-size: 1px;
}
window.vesk .settings switch slider {
  border-radius: 0; border: none; box-shadow: none; outline: none;
  min-width: 14px; min-height: 14px; margin: 0;
  background: {7};
}
window.vesk .settings switch:checked slider {
  background: {0};
}
)";

// Copies the template in one pass from left to right, replacing each placeholder with the argument
// of that index. Inserted values are not scanned again, so braces inside one would stay as they
// are. The same index may occur many times, as {3} does for the accent.
std::string fill(std::string_view templ, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(templ.size() + 256);
  for (std::size_t i = 0; i < templ.size(); ++i) {
    // A digit right after the brace is what tells a placeholder from the opening of a CSS block,
    // which a newline or space follows in the template. A rule written as "{0" without meaning an
    // argument would be taken for one.
    if (templ[i] == '{' && i + 1 < templ.size() && std::isdigit(static_cast<unsigned char>(templ[i + 1]))) {
      const auto close = templ.find('}', i);
      const auto n = std::stoul(std::string(templ.substr(i + 1, close - i - 1)));
      // A number beyond the list throws std::out_of_range instead of yielding broken CSS.
      out += args.at(n);
      // The loop's own increment then steps past the closing brace.
      i = close;
    } else {
      out += templ[i];
    }
  }
  return out;
}

}  // namespace

// Writes a number the way CSS needs it: to_chars ignores the locale, so the decimal separator is a
// point even where the user's language has a comma. A value too long for the buffer becomes "0".
std::string css_number(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // Fixed notation is the shortest round-trip text here: no exponent.
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// At 150 percent p is 1.5, so the reading font gets 25.5px and the code font 21px; at 100 they are
// 17px and 14px.
std::string build_app_css(const Theme& t, std::uint32_t text_size) {
  const double p = text_size / 100.0;
  // The position in this list is the placeholder number, from {0} for the background to {12} for
  // the palette's shadow. Add new values at the end: one put in the middle shifts the meaning of
  // all later placeholders.
  return fill(APP_CSS_TEMPLATE,
              {t.bg, t.text, css_number(17 * p), t.accent, css_number(p * 14), t.selection, t.heading,
               t.text_faint, t.text_dim, t.red, t.rule, t.raise,
               t.light ? "rgba(40,30,20,0.18)" : "rgba(0,0,0,0.6)"});
}

}  // namespace vesk
