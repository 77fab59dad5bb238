/*
 * Reads and writes the settings as simple "key = value" lines, a small subset of TOML. Reading is
 * lenient: a line that can't be used is skipped and a bad value falls back, so parsing always
 * yields a usable Config. Saving generates the whole file from the Config, so comments or unknown
 * keys added by hand don't survive it. The escaping done when writing the vault path must stay the
 * inverse of what the vault parser undoes.
 */
#include "core/config.hpp"

#include "core/atomic_write.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"
#include "core/xdg.hpp"

namespace vesk {

namespace {

// Anything but the exact text "true" is false, including "True" and "true # note".
bool parse_bool(std::string_view value) { return value == "true"; }

// Out-of-range sizes fall back to 100 and aren't clamped: "150" gives 150, but "400" gives 100,
// not 300.
std::uint32_t parse_text_size(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return 100;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 100;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping here on every digit keeps n small enough that the next multiplication can't
    // overflow 64 bits.
    if (n > UINT32_MAX) return 100;
  }
  return (n >= TEXT_SIZE_MIN && n <= TEXT_SIZE_MAX) ? static_cast<std::uint32_t>(n) : 100;
}

// A double-quoted string whose backslash takes the next character literally.
std::optional<std::filesystem::path> parse_vault(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      if (++i == value.size()) return std::nullopt;
      out += value[i];
    } else if (c == '"') {
      if (out.empty()) return std::nullopt;
      return std::filesystem::path(out);
    } else {
      out += c;
    }
  }
  return std::nullopt;
}


}  // namespace

std::optional<std::filesystem::path> config_path() {
  auto dirs = xdg_dirs();
  if (!dirs) return std::nullopt;
  return dirs->config / "vesk" / "config.toml";
}

// When a key is repeated the last line wins, even if its value is bad: a later malformed vault
// line clears an earlier good one. Section headers without "=" are skipped, so keys below them are
// read like any others.
Config parse_config(std::string_view text) {
  Config config;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "hide_done")
      config.hide_done = parse_bool(value);
    else if (key == "bump_updated")
      config.bump_updated = parse_bool(value);
    else if (key == "text_size")
      config.text_size = parse_text_size(value);
    else if (key == "vault")
      config.vault = parse_vault(value);
  }
  return config;
}

Config load_config() {
  auto path = config_path();
  if (!path) return Config{};
  auto text = read_utf8_file(*path);
  if (!text) return Config{};
  return parse_config(*text);
}

std::string toml_escape(std::string_view text, char c, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == c)
      out += replacement;
    else
      out += ch;
  }
  return out;
}

std::string config_text(const Config& config) {
  std::string vault_line;
  if (config.vault) {
    const std::string path = lossy_utf8(config.vault->native());
    vault_line = "vault = \"" + toml_escape(toml_escape(path, '\\', "\\\\"), '"', "\\\"") + "\"";
  } else {
    vault_line = "# vault = \"/path/to/a/vault\"";
  }
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string text;
  text += "# vesk settings. The settings page (ctrl , in vesk) writes this file;\n";
  text += "# editing it by hand works too.\n";
  text += "\n";
  text += "# A vault to use instead of the one Obsidian has open.\n";
  text += vault_line + "\n";
  text += "\n";
  text += "# Start new windows with done tasks hidden (h shows them).\n";
  text += std::string("hide_done = ") + flag(config.hide_done) + "\n";
  text += "\n";
  text += "# When saving a note, set its frontmatter `updated:` to today.\n";
  text += std::string("bump_updated = ") + flag(config.bump_updated) + "\n";
  text += "\n";
  text += "# Reading text size, percent (ctrl + and ctrl - change it).\n";
  text += "text_size = " + std::to_string(config.text_size) + "\n";
  return text;
}

// Gives the path that was written, so the caller can name it.
Result<std::filesystem::path> save_config(const Config& config) {
  auto path = config_path();
  if (!path) return Error{"HOME isn't set"};
  if (Status written = write_atomic(*path, config_text(config)); !written)
    return Error{written.error()};
  return *path;
}

}  // namespace vesk
