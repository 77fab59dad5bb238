/*
 * Works out a highlighter's language name from a code fence's info string or from a script's "#!"
 * line, and reads single lines out of a text buffer. The shebang path cuts the interpreter down to
 * a bare name and then shares the fence lookup. The names returned view static text, so they
 * outlive the input.
 */
#include "app/highlight/language.hpp"

#include <algorithm>
#include <vector>

#include "app/gobj.hpp"
#include "core/unicode.hpp"

namespace vesk {

// Keys must be lower case, since the word looked up is lowered first. Each value must be a name
// that highlight_code() handles itself or that grammars() lists, or the block gets no colours.
const std::array<std::pair<std::string_view, std::string_view>, 45> FENCE_LANGUAGES = {{
    {"c", "c"},           {"h", "c"},
    {"sh", "bash"},       {"zsh", "bash"},         {"bash", "bash"},
    {"shell", "bash"},    {"console", "bash"},     {"shellsession", "bash"},
    {"rs", "rust"},       {"rust", "rust"},
    {"py", "python"},     {"python", "python"},
    {"js", "javascript"}, {"mjs", "javascript"},   {"cjs", "javascript"},
    {"jsx", "javascript"}, {"javascript", "javascript"},
    {"ts", "typescript"}, {"mts", "typescript"},   {"cts", "typescript"},
    {"typescript", "typescript"},
    {"tsx", "tsx"},
    {"go", "go"},         {"golang", "go"},
    {"md", "markdown"},   {"markdown", "markdown"},
    {"yml", "yaml"},      {"yaml", "yaml"},
    {"lua", "lua"},
    {"css", "css"},
    {"htm", "html"},      {"html", "html"},
    {"json", "json"},     {"jsonc", "json"},       {"json5", "json"},
    {"toml", "toml"},
    {"ini", "conf"},      {"cfg", "conf"},         {"conf", "conf"},
    {"hypr", "conf"},     {"hyprlang", "conf"},    {"desktop", "conf"},
    {"service", "conf"},
    {"diff", "diff"},     {"patch", "diff"},
}};

namespace {

// Splits at runs of Unicode white space.
std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    // decode_utf8 moves `i` past the character, so its first byte is remembered here.
    size_t at = i;
    bool white = is_white_space(decode_utf8(s, i));
    if (white && start != std::string_view::npos) {
      words.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = at;
    }
  }
  // A last word that runs to the end has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

}  // namespace

std::optional<std::string_view> language_for_fence(std::string_view info) {
  info = trim(info);
  if (info.empty()) return std::nullopt;
  // Without a delimiter the whole info string is the word. "Rust,ignore" ends at 4 and becomes
  // "rust", while "{.python}" ends at 0 and the empty word matches no key.
  size_t i = 0, end = info.size();
  while (i < info.size()) {
    size_t at = i;
    char32_t c = decode_utf8(info, i);
    if (c == ',' || c == '{' || is_white_space(c)) {
      end = at;
      break;
    }
  }
  std::string word(info.substr(0, end));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [w, language] : FENCE_LANGUAGES)
    if (w == word) return language;
  return std::nullopt;
}

std::optional<std::string_view> language_from_shebang(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 2 || line.substr(0, 2) != "#!") return std::nullopt;
  std::vector<std::string_view> words = split_white(line.substr(2));
  if (words.empty()) return std::nullopt;
  std::string_view name = words[0];
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "env") {
    // `env -S python3 -u` and `env FOO=1 bash`: the first plain word, path kept.
    auto it = std::find_if(words.begin() + 1, words.end(), [](std::string_view w) {
      // front() is valid because split_white never yields an empty word.
      return w.front() != '-' && w.find('=') == std::string_view::npos;
    });
    if (it == words.end()) return std::nullopt;
    name = *it;
  }
  // Drops a version from the end: "python3.11" becomes "python" and "lua5.4" becomes "lua".
  while (!name.empty() && (name.back() == '.' || (name.back() >= '0' && name.back() <= '9')))
    name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  // These interpreters are not fence words, so the table would not find them.
  if (name == "bun" || name == "node" || name == "deno") return "javascript";
  return language_for_fence(name);
}

// `offset` counts characters, not bytes, and may lie anywhere in the line; the text comes back
// without its line break.
std::string line_text_at(GtkTextBuffer* buffer, int offset) {
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_offset(buffer, &start, offset);
  gtk_text_iter_set_line_offset(&start, 0);
  end = start;
  // From an iterator already at a line's end, GTK would move on to the end of the next line, so an
  // empty line would return the line below it as well.
  if (!gtk_text_iter_ends_line(&end)) gtk_text_iter_forward_to_line_end(&end);
  std::string out = take_chars(gtk_text_iter_get_text(&start, &end));
  return out;
}

}  // namespace vesk
