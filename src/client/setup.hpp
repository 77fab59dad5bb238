// `vesk --setup [default|remove]`: wires vesk into the desktop and takes it out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop.hpp"
#include "core/result.hpp"
#include "core/xdg.hpp"

namespace vesk {

inline constexpr std::string_view PACKAGE_COMPLETION = "/usr/share/bash-completion/completions/vesk";

// Files of the package that make a step stand aside; tests point them elsewhere.
struct PackagePaths {
  std::filesystem::path desktop_entry{PACKAGE_DESKTOP_ENTRY};
  std::filesystem::path completion{PACKAGE_COMPLETION};
};

// One result per step: Hyprland, app entry, theme template, tab completion,
// and with `make_default` the Markdown default.
std::vector<Result<std::string>> setup_install(const XdgDirs& dirs, bool make_default,
                                              const PackagePaths& package = {});

// The lines that removal reports.
std::vector<std::string> setup_remove(const XdgDirs& dirs);

// False for the lines that setup added to hyprland.lua.
bool keep_hyprland_line(std::string_view line);
// hyprland.lua without those lines, with LF line breaks and one final LF.
std::string without_vesk_lines(std::string_view text);

// Runs a step (none, "default" or "remove") and gives the exit status.
int run_setup(const std::optional<std::string>& step, std::FILE* out, std::FILE* err,
              const PackagePaths& package = {});

// `vesk --setup [STEP]` from the command line.
int setup_command(int argc, char** argv);

}  // namespace vesk
