// Which vault to use: from the environment, config.toml or Obsidian's own
// obsidian.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk {

struct ObsidianVault {
  std::filesystem::path path;
  std::uint64_t ts = 0;  // the vault's "ts", 0 when missing or unreadable
  bool open = false;     // "open":true in the vault's object

  bool operator==(const ObsidianVault&) const = default;
};

// VESK_VAULT (used as is), else the configured vault when it is a folder,
// else default_vault(): the vault as the user named it.
std::optional<std::filesystem::path> named_vault();

// The named vault with its links resolved, like the paths of open documents,
// so that the two compare; as named when it can't be resolved (a missing
// folder is still the vault).
std::optional<std::filesystem::path> vault_path();

// The open vault, else the newest; the later one wins a tie.
std::optional<std::filesystem::path> default_vault();

// The vaults of the first obsidian.json (own install, Flatpak, Snap) that names
// an existing vault folder, in the file's order.
std::vector<ObsidianVault> list_obsidian_vaults();

// Every vault object the text scanner finds in obsidian.json's text, whether
// its folder exists or not.
std::vector<ObsidianVault> scan_obsidian_json(std::string_view text);

}  // namespace vesk
