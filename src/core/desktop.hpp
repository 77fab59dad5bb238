// Desktop integration: shipped files written only when missing, and the
// desktop entry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/text_file.hpp"

namespace vesk {

// The built-in application identifier (the window class of vesk-app).
inline constexpr std::string_view APP_ID = "dev.vesk.Vesk";

// Where the package installs its own entry; a parameter so tests can move it.
inline constexpr std::string_view PACKAGE_DESKTOP_ENTRY = "/usr/share/applications/vesk.desktop";

// The whole text of vesk.desktop.
std::string desktop_entry_text();


// True when some line of `text`, trimmed of white space, equals `line`.
bool has_line(std::string_view text, std::string_view line);

// Writes `text` only when nothing is at `path` (so a user's edit, a symbolic
// link or anything unreadable is left alone). Gives "kept": something other
// than `text` was there and stays.
Result<bool> write_if_changed(const std::filesystem::path& path, std::string_view text);

// Writes <data>/applications/vesk.desktop unless the package has its entry,
// then refreshes the folder's cache. Gives "kept" as write_if_changed does.
Result<bool> install_desktop_entry(const std::filesystem::path& data,
                                   const std::filesystem::path& package_entry = PACKAGE_DESKTOP_ENTRY);

}  // namespace vesk
