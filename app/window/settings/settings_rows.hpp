// The settings page's rows, what they show and what changing one does,
// decided without GTK so that the rules are tested without a display.
#pragma once

#include <gdk/gdk.h>

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.hpp"
#include "core/desktop_hyprland.hpp"

namespace vesk {

enum class SettingsRow : std::uint8_t {
  Vault = 0,
  TextSize = 1,
  HideDone = 2,
  BumpUpdated = 3,
  SuperN = 4,
  StartAtLogin = 5,
  MarkdownDefault = 6,
  OpenConfig = 7,
};
inline constexpr std::size_t SETTINGS_ROW_COUNT = 8;

// What sits at a row's right: a value with arrows, a switch, or "enter".
enum class RowWidget : std::uint8_t { Value, Switch, Enter };

struct SettingsRowEntry {
  std::string_view header;  // the section header above the row, or empty
  SettingsRow id;
  std::string_view title;  // markup
  RowWidget widget;
};

inline constexpr std::array<SettingsRowEntry, SETTINGS_ROW_COUNT> SETTINGS_ROWS = {{
    {"Notes", SettingsRow::Vault, "Vault", RowWidget::Value},
    {"", SettingsRow::TextSize, "Text size", RowWidget::Value},
    {"", SettingsRow::HideDone, "Hide done tasks in new windows", RowWidget::Switch},
    {"", SettingsRow::BumpUpdated, "Set <tt>updated:</tt> to today when saving", RowWidget::Switch},
    {"Omarchy", SettingsRow::SuperN, "super n opens vesk", RowWidget::Switch},
    {"", SettingsRow::StartAtLogin, "Start at login", RowWidget::Switch},
    {"", SettingsRow::MarkdownDefault, "Open markdown files in vesk", RowWidget::Switch},
    {"File", SettingsRow::OpenConfig, "Open config.toml", RowWidget::Enter},
}};

inline constexpr std::string_view SETTINGS_HINTS = "j k  move      space  change      \u2190 \u2192  choose      esc  close";
inline constexpr std::string_view VESK_DESKTOP_ID = "vesk.desktop";

// What opens Markdown files. The desktop is asked off the main thread, so
// the answer is pending at first and while a change runs.
struct MarkdownApp {
  enum class State : std::uint8_t { Pending, None, Known };
  State state = State::Pending;
  std::string id;  // the desktop entry id, when known

  static MarkdownApp pending() { return {}; }
  static MarkdownApp none() { return {State::None, {}}; }
  static MarkdownApp known(std::string id) { return {State::Known, std::move(id)}; }
  bool is_pending() const { return state == State::Pending; }
  bool is_ours() const { return state == State::Known && id == VESK_DESKTOP_ID; }
  bool operator==(const MarkdownApp&) const = default;
};

// Everything the rows show, gathered from the system first.
struct SettingsFacts {
  Config config;
  std::optional<std::filesystem::path> vault_env;  // VESK_VAULT
  bool configured_vault_is_folder = false;
  std::optional<std::filesystem::path> default_vault;
  HyprlandStatus hyprland;
  MarkdownApp markdown_app;
  std::string markdown_app_name;                     // display name of a known id
  std::optional<std::string> recorded_default_name;  // of the earlier default, when recorded
  std::optional<std::filesystem::path> config_path;
  std::optional<std::filesystem::path> home;
  std::string faint;  // "#rrggbb" of the arrows
};

struct RowDisplay {
  std::string subtitle;
  std::string value_markup;  // value rows only
  bool on = false;           // switch rows only
  bool sensitive = true;
  bool operator==(const RowDisplay&) const = default;
};

std::array<RowDisplay, SETTINGS_ROW_COUNT> settings_display(const SettingsFacts& facts);

// "~/rest" for a path under `home`, else the whole path as text.
std::string tilde_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);
// The same with $HOME.
std::string tilde_path(const std::filesystem::path& path);
// The first character upper-cased (possibly into several), the rest as is.
std::string capitalize_first(std::string_view text);
// index mod count, never negative; 0 when there is nothing to choose from.
std::int64_t wrap_index(std::int64_t index, std::int64_t count);

// The name shown for a folder: its last component, else the whole path.
std::string folder_name(const std::filesystem::path& path);
// Case-insensitive by folder name; a path without one comes first.
std::weak_ordering compare_vault_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// Follow Obsidian (none) first, Obsidian's vaults by name without repeats,
// then the configured vault when it is none of them.
std::vector<std::optional<std::filesystem::path>> vault_choices(
    std::vector<std::filesystem::path> obsidian_vaults, const std::optional<std::filesystem::path>& configured);

// The hand-configured vault to keep in the Vault row's cycle: the configured
// one when it is none of Obsidian's, else the one kept before.
std::optional<std::filesystem::path> hand_vault(const std::vector<std::filesystem::path>& obsidian_vaults,
                                                const std::optional<std::filesystem::path>& configured,
                                                const std::optional<std::filesystem::path>& kept);

struct VaultChange {
  std::optional<std::filesystem::path> vault;
  std::string message;
};
// Steps through the choices from the configured vault; direction 0 is +1.
VaultChange next_vault(const std::vector<std::optional<std::filesystem::path>>& choices,
                       const std::optional<std::filesystem::path>& configured, std::int32_t direction,
                       const std::optional<std::filesystem::path>& default_vault);

// The new state of a switch, or none when the direction asks for the state it
// already has (0 always flips).
std::optional<bool> switched(bool current, std::int32_t direction);
// The message after a switch row took `on`.
std::string_view switch_message(SettingsRow row, bool on);

enum class SettingsKey : std::uint8_t { Close, Next, Previous, Change, Back, Forward, PassOn, Swallow };
// Only ctrl changes a key's meaning here.
SettingsKey settings_key(guint key, bool ctrl);

}  // namespace vesk
