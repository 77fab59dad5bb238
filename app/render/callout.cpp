/*
 * Reads the header line of a callout quote and derives what is shown from it. parse_callout_header
 * splits the line into type, fold mark and title; the other two functions turn the type into a
 * colour word and supply a title when none was written.
 */
#include "app/render/callout.hpp"

#include <glib.h>

#include <array>
#include <utility>

#include "core/unicode.hpp"

namespace vesk {

std::optional<CalloutHeader> parse_callout_header(std::string_view text) {
  size_t nl = text.find('\n');
  std::string_view first = nl == std::string_view::npos ? text : text.substr(0, nl);
  std::string_view rest = trim_start(first);
  if (rest.empty() || rest.front() != '>') return std::nullopt;
  rest = trim_start(rest.substr(1));
  if (rest.substr(0, 2) != "[!") return std::nullopt;
  size_t close = rest.find(']', 2);
  if (close == std::string_view::npos) return std::nullopt;
  CalloutHeader h;
  // Lower-casing here lets callout_colour_name compare exactly, so "[!TIP]" finds "tip".
  h.type = to_lower(trim(rest.substr(2, close - 2)));
  rest = rest.substr(close + 1);
  // The mark counts only directly after the ']'; after a space it becomes part of the title.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    h.fold_mark = rest.front();
    rest = rest.substr(1);
  }
  h.title = std::string(trim(rest));
  // "> [!note]" is 9 bytes, so with a line feed the length is 10; without one the minimum keeps it
  // at 9.
  h.header_length = std::min(text.size(), first.size() + 1);
  return h;
}

std::string_view callout_colour_name(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> colours = {{
      {"tip", "cyan"},        {"tldr", "cyan"},       {"hint", "cyan"},
      {"summary", "cyan"},    {"abstract", "cyan"},   {"important", "cyan"},
      {"faq", "orange"},      {"help", "orange"},     {"warning", "orange"},
      {"caution", "orange"},  {"question", "orange"}, {"attention", "orange"},
      {"bug", "red"},         {"fail", "red"},        {"error", "red"},
      {"danger", "red"},      {"failure", "red"},     {"missing", "red"},
      {"done", "green"},      {"check", "green"},     {"success", "green"},
      {"cite", "gray"},       {"quote", "gray"},      {"example", "magenta"},
  }};
  for (const auto& [name, colour] : colours) {
    if (name == type) return colour;
  }
  // Types outside the table, the empty one included, end up here.
  return "blue";
}

std::string callout_title(const CalloutHeader& header) {
  if (!header.title.empty()) return header.title;
  if (header.type.empty()) return {};
  size_t i = 0;
  // Moves `i` past the first character, however many bytes it has, so the append below copies the
  // rest unchanged.
  char32_t first = decode_utf8(header.type, i);
  std::string out;
  gunichar upper = g_unichar_toupper(static_cast<gunichar>(first));
  append_utf8(out, static_cast<char32_t>(upper));
  out.append(header.type, i, std::string::npos);
  return out;
}

}  // namespace vesk
