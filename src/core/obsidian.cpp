#include "core/obsidian.hpp"

#include <algorithm>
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

// The digits at `i`, as a number; 0 without digits or beyond 64 bits.
std::uint64_t read_number(std::string_view s, std::size_t i) {
  std::uint64_t n = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') break;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
    any = true;
  }
  return any ? n : 0;
}

// Where every occurrence of `needle` starts in `s`.
std::vector<std::size_t> occurrences(std::string_view s, std::string_view needle) {
  std::vector<std::size_t> at;
  for (auto i = s.find(needle); i != std::string_view::npos; i = s.find(needle, i + 1)) at.push_back(i);
  return at;
}

// A brace of the text and where it lands once white space is removed.
struct Brace {
  std::size_t at, squeezed;
};

// The whole text is searched once: its white-space-free copy holds every
// vault object's flags, and an object is a range of it between two braces. A
// malformed file with many "path" keys in one object, or no braces at all,
// then costs no more than a well-formed one.
class ObjectFlags {
 public:
  explicit ObjectFlags(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t start = i;
      const char c = text[i];
      if (c == '{') opens_.push_back({i, squeezed_.size()});
      if (c == '}') closes_.push_back({i, squeezed_.size()});
      if (!is_white_space(decode_utf8(text, i))) squeezed_.append(text.substr(start, i - start));
    }
    open_at_ = occurrences(squeezed_, OPEN);
    for (const std::size_t at : occurrences(squeezed_, TS)) ts_.push_back({at, read_number(squeezed_, at + TS.size())});
  }

  // Enters the object around an occurrence at `at`: from the last '{' before
  // it (or the start) to the first '}' at or after it (or the end), whose end
  // in the text is returned. Occurrences come in ascending order, so both
  // braces only move forward.
  std::size_t enter_object(std::size_t at, std::size_t text_size) {
    while (next_open_ < opens_.size() && opens_[next_open_].at < at) ++next_open_;
    while (next_close_ < closes_.size() && closes_[next_close_].at < at) ++next_close_;
    begin_ = next_open_ > 0 ? opens_[next_open_ - 1].squeezed : 0;
    if (next_close_ == closes_.size()) {
      end_ = squeezed_.size();
      return text_size;
    }
    end_ = closes_[next_close_].squeezed;
    return closes_[next_close_].at;
  }

  // Flags of the object entered last.
  bool open() const {
    const auto it = std::lower_bound(open_at_.begin(), open_at_.end(), begin_);
    return it != open_at_.end() && *it + OPEN.size() <= end_;
  }
  std::uint64_t ts() const {
    const auto it = std::lower_bound(ts_.begin(), ts_.end(), begin_,
                                     [](const auto& t, std::size_t b) { return t.first < b; });
    // The digits stop before the closing brace, so they never run past the object.
    return it != ts_.end() && it->first + TS.size() <= end_ ? it->second : 0;
  }

 private:
  static constexpr std::string_view OPEN = "\"open\":true";
  static constexpr std::string_view TS = "\"ts\":";
  std::string squeezed_;
  std::vector<Brace> opens_, closes_;
  std::vector<std::size_t> open_at_;
  std::vector<std::pair<std::size_t, std::uint64_t>> ts_;  // where "ts": starts, its number
  std::size_t next_open_ = 0, next_close_ = 0;
  std::size_t begin_ = 0, end_ = 0;
};

std::optional<ObsidianVault> scan_occurrence(std::string_view text, std::size_t at, ObjectFlags& flags) {
  const std::size_t end = flags.enter_object(at, text.size());
  std::size_t i = skip_white_space(text, at + PATH_KEY.size(), end);
  if (i >= end || text[i] != ':') return std::nullopt;
  i = skip_white_space(text, i + 1, end);
  if (i >= end || text[i] != '"') return std::nullopt;
  auto path = decode_string(text, i + 1, end);
  if (!path) return std::nullopt;

  ObsidianVault vault;
  vault.path = std::move(*path);
  vault.open = flags.open();
  vault.ts = flags.ts();
  return vault;
}

}  // namespace

std::vector<ObsidianVault> scan_obsidian_json(std::string_view text) {
  std::vector<ObsidianVault> vaults;
  ObjectFlags flags(text);
  for (auto at = text.find(PATH_KEY); at != std::string_view::npos;
       at = text.find(PATH_KEY, at + PATH_KEY.size())) {
    if (auto vault = scan_occurrence(text, at, flags)) vaults.push_back(std::move(*vault));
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

std::optional<fs::path> named_vault() {
  if (const char* env = std::getenv("VESK_VAULT")) return fs::path(env);
  const Config config = load_config();
  if (config.vault && is_folder(*config.vault)) return config.vault;
  return default_vault();
}

std::optional<fs::path> vault_path() {
  auto named = named_vault();
  if (!named) return std::nullopt;
  return canonical_or(*named);
}

}  // namespace vesk
