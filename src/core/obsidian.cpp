#include "core/obsidian.hpp"

#include <cstdlib>

#include "core/config.hpp"
#include "core/paths.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PATH_KEY = "\"path\"";

std::size_t skip_white_space(std::string_view s, std::size_t i, std::size_t end) {
  while (i < end) {
    std::size_t next = i;
    if (!is_white_space(decode_utf8(s.substr(0, end), next))) break;
    i = next;
  }
  return i;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to four characters after "\u": an optional '+', then hexadecimal digits.
std::optional<char32_t> parse_u_escape(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  char32_t cp = 0;
  for (char c : digits) {
    const int v = hex_value(c);
    if (v < 0) return std::nullopt;
    cp = cp * 16 + static_cast<char32_t>(v);
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
  return cp;
}

// The string that starts after the quote at `i` and must close before `end`.
std::optional<std::string> decode_string(std::string_view s, std::size_t i, std::size_t end) {
  std::string out;
  while (i < end) {
    const char c = s[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (++i >= end) return std::nullopt;
    const char e = s[i++];
    if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'u') {
      const std::size_t n = std::min<std::size_t>(4, end - i);
      const auto cp = parse_u_escape(s.substr(i, n));
      if (!cp) return std::nullopt;
      append_utf8(out, *cp);
      i += n;
    } else {
      out += e;
    }
  }
  return std::nullopt;
}

std::string without_white_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    if (!is_white_space(decode_utf8(s, i))) out.append(s.substr(start, i - start));
  }
  return out;
}

std::uint64_t read_ts(std::string_view object) {
  constexpr std::string_view key = "\"ts\":";
  const auto at = object.find(key);
  if (at == std::string_view::npos) return 0;
  std::uint64_t n = 0;
  bool any = false;
  for (std::size_t i = at + key.size(); i < object.size(); ++i) {
    const char c = object[i];
    if (c < '0' || c > '9') break;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
    any = true;
  }
  return any ? n : 0;
}

std::optional<ObsidianVault> scan_occurrence(std::string_view text, std::size_t at) {
  const auto open_brace = text.rfind('{', at);
  const std::size_t begin = open_brace == std::string_view::npos ? 0 : open_brace;
  auto end = text.find('}', at);
  if (end == std::string_view::npos) end = text.size();

  std::size_t i = skip_white_space(text, at + PATH_KEY.size(), end);
  if (i >= end || text[i] != ':') return std::nullopt;
  i = skip_white_space(text, i + 1, end);
  if (i >= end || text[i] != '"') return std::nullopt;
  auto path = decode_string(text, i + 1, end);
  if (!path) return std::nullopt;

  const std::string object = without_white_space(text.substr(begin, end - begin));
  ObsidianVault vault;
  vault.path = std::move(*path);
  vault.open = object.find("\"open\":true") != std::string::npos;
  vault.ts = read_ts(object);
  return vault;
}

}  // namespace

std::vector<ObsidianVault> scan_obsidian_json(std::string_view text) {
  std::vector<ObsidianVault> vaults;
  for (auto at = text.find(PATH_KEY); at != std::string_view::npos;
       at = text.find(PATH_KEY, at + PATH_KEY.size())) {
    if (auto vault = scan_occurrence(text, at)) vaults.push_back(std::move(*vault));
  }
  return vaults;
}

std::vector<ObsidianVault> list_obsidian_vaults() {
  const char* home_env = std::getenv("HOME");
  if (!home_env) return {};
  const fs::path home = home_env;
  // Unlike the base directories, any value of XDG_CONFIG_HOME counts here.
  const char* config_env = std::getenv("XDG_CONFIG_HOME");
  const fs::path candidates[] = {
      (config_env ? fs::path(config_env) : home / ".config") / "obsidian/obsidian.json",
      home / ".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json",
      home / "snap/obsidian/current/.config/obsidian/obsidian.json",
  };
  for (const auto& file : candidates) {
    const auto text = read_utf8_file(file);
    if (!text) continue;
    std::vector<ObsidianVault> vaults;
    for (auto& vault : scan_obsidian_json(*text))
      if (is_folder(vault.path)) vaults.push_back(std::move(vault));
    if (!vaults.empty()) return vaults;
  }
  return {};
}

std::optional<fs::path> default_vault() {
  const auto vaults = list_obsidian_vaults();
  const ObsidianVault* best = nullptr;
  for (const auto& v : vaults) {
    if (!best || v.open > best->open || (v.open == best->open && v.ts >= best->ts)) best = &v;
  }
  if (!best) return std::nullopt;
  return best->path;
}

std::optional<fs::path> vault_path() {
  if (const char* env = std::getenv("VESK_VAULT")) return fs::path(env);
  const Config config = load_config();
  if (config.vault && is_folder(*config.vault)) return config.vault;
  return default_vault();
}

}  // namespace vesk
