/*
 * Works out what the settings rows show and what a key or a change means, from plain values and
 * without touching a window. settings_display turns one SettingsFacts into the texts, switch
 * states and sensitivity of the rows. For the Vault row, vault_choices builds a cycle whose first
 * entry is empty and stands for following Obsidian, and next_vault steps through it and returns
 * the new value with its message. switched and switch_message play the same parts for switch rows.
 * Nothing is kept between calls: the inputs come in as arguments, apart from $HOME in the short
 * tilde_path.
 */
#include "app/window/settings/settings_rows.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

#include "app/gobj.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NEEDS_LUA = "Needs Hyprland's Lua config, ~/.config/hypr/hyprland.lua";

// A folder named R&D holds a character that markup reserves, so names are escaped before
// value_markup sets them between its span tags. The length is passed because a string_view need
// not end in a null byte.
std::string escape_markup(std::string_view text) {
  return take_chars(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

// The value between two faint arrows.
std::string value_markup(std::string_view faint, std::string_view value) {
  // Both arguments go in as they are, so the caller has to escape a value that can hold reserved
  // characters.
  const std::string f(faint);
  return "<span foreground=\"" + f + "\">\u2039</span>  " + std::string(value) + "  <span foreground=\"" + f +
         "\">\u203a</span>";
}

// The first match wins: the environment variable, then the configured vault, then the default one.
// A configured path that is not a folder is reported instead of shown.
std::string vault_subtitle(const SettingsFacts& f) {
  if (f.vault_env) return "VESK_VAULT is set, so vesk uses " + tilde_path(*f.vault_env, f.home);
  if (f.config.vault) {
    if (f.configured_vault_is_folder) return tilde_path(*f.config.vault, f.home);
    return "Not found, so vesk uses the vault Obsidian has open";
  }
  if (f.default_vault) return tilde_path(*f.default_vault, f.home);
  return "No Obsidian vault found";
}

// Pending gives an empty text, and settings_display makes the row insensitive for as long. Past
// the switch the state is Known, so the id and the name can be used.
std::string markdown_subtitle(const SettingsFacts& f) {
  switch (f.markdown_app.state) {
    case MarkdownApp::State::Pending:
      return "";
    case MarkdownApp::State::None:
      return "Nothing opens them yet";
    case MarkdownApp::State::Known:
      break;
  }
  if (f.markdown_app.is_ours()) {
    if (f.recorded_default_name) return "Instead of " + *f.recorded_default_name;
    return "Double-click a .md file to read it here";
  }
  return "Now they open in " + f.markdown_app_name;
}

bool parts_equal(const fs::path& a, const fs::path& b) { return path_parts(a) == path_parts(b); }

}  // namespace

std::array<RowDisplay, SETTINGS_ROW_COUNT> settings_display(const SettingsFacts& f) {
  // Indexed by the numeric values of SettingsRow, so a row moved in the enum has to move here too.
  // The braced entries follow RowDisplay's field order: subtitle, value markup, on, sensitive.
  std::array<RowDisplay, SETTINGS_ROW_COUNT> rows;
  const bool lua = f.hyprland.lua_config_present;

  auto& vault = rows[0];
  vault.subtitle = vault_subtitle(f);
  vault.value_markup =
      value_markup(f.faint, f.config.vault ? escape_markup(folder_name(*f.config.vault)) : "Follow Obsidian");
  // While VESK_VAULT is set it decides the vault, so the choice in this row is locked.
  vault.sensitive = !f.vault_env;

  auto& size = rows[1];
  size.subtitle = "ctrl + and ctrl - in any window; ctrl 0 goes back to 100%";
  size.value_markup = value_markup(f.faint, std::to_string(f.config.text_size) + "%");

  rows[2] = {"h shows or hides them in any window", "", f.config.hide_done, true};
  rows[3] = {"For notes whose frontmatter has an updated: date", "", f.config.bump_updated, true};
  // Without the Lua config this row and the next show off and insensitive, whatever bind_enabled
  // and launch_enabled say, and the subtitle gives the reason.
  rows[4] = {std::string(lua ? "Opens the switcher from anywhere" : NEEDS_LUA), "",
             lua && f.hyprland.bind_enabled, lua};
  rows[5] = {std::string(lua ? "Keeps vesk ready, so even the first open is instant" : NEEDS_LUA), "",
             lua && f.hyprland.launch_enabled, lua};
  rows[6] = {markdown_subtitle(f), "", f.markdown_app.is_ours(), !f.markdown_app.is_pending()};
  rows[7].subtitle = f.config_path ? tilde_path(*f.config_path, f.home) : "";
  return rows;
}

std::string tilde_path(const fs::path& path, const std::optional<fs::path>& home) {
  if (home) {
    if (auto rest = path_below(*home, path)) return "~/" + lossy_utf8(rest->native());
  }
  return lossy_utf8(path.native());
}

std::string tilde_path(const fs::path& path) {
  const char* home = std::getenv("HOME");
  return tilde_path(path, home ? std::optional<fs::path>(home) : std::nullopt);
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return "";
  std::size_t end = 0;
  // decode_utf8 moves end past the first character, so just those bytes are upper-cased: in "élan"
  // end is 2 and the result is "Élan". Text that starts with invalid UTF-8 comes back unchanged.
  if (decode_utf8(text, end) == REPLACEMENT_CHAR) return std::string(text);
  // g_utf8_strup applies the special casings (ß becomes SS).
  std::string out = take_chars(g_utf8_strup(text.data(), static_cast<gssize>(end)));
  out.append(text.substr(end));
  return out;
}

std::int64_t wrap_index(std::int64_t index, std::int64_t count) {
  if (count <= 0) return 0;
  // The remainder takes the sign of the index in C++: one step back from 0 among 5 gives -1 % 5 =
  // -1, which becomes 4.
  const std::int64_t r = index % count;
  return r < 0 ? r + count : r;
}

std::string folder_name(const fs::path& path) {
  if (auto name = last_name(path)) return lossy_utf8(*name);
  return lossy_utf8(path.native());
}

// Orders names and does not identify vaults: /a/Notes and /b/notes are equivalent here though they
// are different folders. Use parts_equal to ask whether two paths are the same.
std::weak_ordering compare_vault_paths(const fs::path& a, const fs::path& b) {
  auto key = [](const fs::path& p) -> std::optional<std::string> {
    if (auto name = last_name(p)) return to_lower(lossy_utf8(*name));
    return std::nullopt;
  };
  const auto ka = key(a), kb = key(b);
  if (!ka || !kb) return !ka && !kb ? std::weak_ordering::equivalent
                         : !ka      ? std::weak_ordering::less
                                    : std::weak_ordering::greater;
  const int c = ka->compare(*kb);
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

std::vector<std::optional<fs::path>> vault_choices(std::vector<fs::path> obsidian_vaults,
                                                   const std::optional<fs::path>& configured) {
  // Stable, so vaults with equivalent names keep the order they came in.
  std::stable_sort(obsidian_vaults.begin(), obsidian_vaults.end(),
                   [](const fs::path& a, const fs::path& b) { return compare_vault_paths(a, b) < 0; });
  std::vector<std::optional<fs::path>> choices{std::nullopt};
  for (auto& p : obsidian_vaults) {
    if (choices.size() > 1 && parts_equal(*choices.back(), p)) continue;
    choices.emplace_back(std::move(p));
  }
  if (configured) {
    // Starts after the first entry, which is empty and must not be dereferenced.
    const bool listed = std::any_of(choices.begin() + 1, choices.end(),
                                    [&](const auto& c) { return parts_equal(*c, *configured); });
    if (!listed) choices.emplace_back(*configured);
  }
  return choices;
}

std::optional<fs::path> hand_vault(const std::vector<fs::path>& obsidian_vaults,
                                   const std::optional<fs::path>& configured, const std::optional<fs::path>& kept) {
  // Clearing the setting or choosing one of Obsidian's vaults leaves the kept path as it was; a
  // configured path outside Obsidian's list replaces it.
  if (!configured) return kept;
  const bool listed = std::any_of(obsidian_vaults.begin(), obsidian_vaults.end(),
                                  [&](const fs::path& v) { return parts_equal(v, *configured); });
  return listed ? kept : configured;
}

VaultChange next_vault(const std::vector<std::optional<fs::path>>& choices, const std::optional<fs::path>& configured,
                       std::int32_t direction, const std::optional<fs::path>& default_vault) {
  // Index 0 is Follow Obsidian, and also the starting point when the configured vault is not among
  // the choices.
  std::int64_t current = 0;
  if (configured) {
    for (std::size_t i = 1; i < choices.size(); ++i) {
      if (parts_equal(*choices[i], *configured)) {
        current = static_cast<std::int64_t>(i);
        break;
      }
    }
  }
  const std::int64_t step = direction == 0 ? 1 : direction;
  // With three choices, a step forward from index 2 gives wrap_index(3, 3) = 0, back to Follow
  // Obsidian, and a step back from 0 gives 2. An empty list also gives 0, which the bounds check
  // below turns into no vault.
  const auto chosen = static_cast<std::size_t>(wrap_index(current + step, static_cast<std::int64_t>(choices.size())));
  VaultChange change;
  if (chosen < choices.size()) change.vault = choices[chosen];
  if (change.vault)
    change.message = "Vault: " + folder_name(*change.vault);
  else if (default_vault)
    change.message = "Vault: follows Obsidian (" + folder_name(*default_vault) + ")";
  else
    change.message = "Vault: follows Obsidian";
  return change;
}

std::optional<bool> switched(bool current, std::int32_t direction) {
  // Direction 1 on a switch that is on returns none, so the caller can tell that there is nothing
  // to write; direction -1 on the same switch returns false.
  if (direction != 0 && (direction > 0) == current) return std::nullopt;
  return !current;
}

std::string_view switch_message(SettingsRow row, bool on) {
  switch (row) {
    case SettingsRow::HideDone:
      return on ? "New windows hide done tasks; h shows them" : "New windows show done tasks";
    case SettingsRow::BumpUpdated:
      return on ? "Saving a note sets its updated: date to today" : "Saving leaves updated: alone";
    case SettingsRow::SuperN:
      return on ? "super n opens vesk" : "super n no longer opens vesk";
    case SettingsRow::StartAtLogin:
      return on ? "vesk starts at login" : "vesk no longer starts at login";
    default:
      return "";
  }
}

SettingsKey settings_key(guint key, bool ctrl) {
  // Escape and q close with or without ctrl, so they are tested before the ctrl branch can pass
  // them on.
  switch (key) {
    case GDK_KEY_Escape:
    case GDK_KEY_q:
      return SettingsKey::Close;
    default:
      break;
  }
  // This branch always returns, so ctrl with j or h does not reach the plain meanings below.
  // Unlisted keys differ too: with ctrl they are passed on, without it they are swallowed.
  if (ctrl) {
    switch (key) {
      case GDK_KEY_comma: return SettingsKey::Close;
      case GDK_KEY_n: return SettingsKey::Next;
      case GDK_KEY_p: return SettingsKey::Previous;
      default: return SettingsKey::PassOn;
    }
  }
  switch (key) {
    case GDK_KEY_j:
    case GDK_KEY_Down:
    case GDK_KEY_Tab:
      return SettingsKey::Next;
    case GDK_KEY_k:
    case GDK_KEY_Up:
    // Shift with Tab arrives as this key and not as GDK_KEY_Tab.
    case GDK_KEY_ISO_Left_Tab:
      return SettingsKey::Previous;
    case GDK_KEY_space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return SettingsKey::Change;
    case GDK_KEY_h:
    case GDK_KEY_Left:
      return SettingsKey::Back;
    case GDK_KEY_l:
    case GDK_KEY_Right:
      return SettingsKey::Forward;
    default:
      return SettingsKey::Swallow;
  }
}

}  // namespace vesk
