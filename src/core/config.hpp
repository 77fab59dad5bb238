// The small settings file config.toml.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vesk {

struct Config {
  std::optional<std::filesystem::path> vault;
  bool hide_done = false;
  bool bump_updated = false;
  std::uint32_t text_size = 100;  // percent, 50 to 300 when read

  bool operator==(const Config&) const = default;
};

inline constexpr std::uint32_t TEXT_SIZE_MIN = 50;
inline constexpr std::uint32_t TEXT_SIZE_MAX = 300;

// <config>/vesk/config.toml; absent without base directories.
std::optional<std::filesystem::path> config_path();
// Never fails: a missing or unreadable file gives the defaults.
Config load_config();
Config parse_config(std::string_view text);
// The exact text that save_config writes.
std::string config_text(const Config& config);
Result<std::filesystem::path> save_config(const Config& config);

// Every `c` in `text` becomes `replacement`.
std::string toml_escape(std::string_view text, char c, std::string_view replacement);

}  // namespace vesk
