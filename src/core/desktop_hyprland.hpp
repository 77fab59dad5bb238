// The Hyprland key binding and login service: a module vesk.lua that
// Hyprland's own hyprland.lua requires.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vesk {

inline constexpr std::string_view HYPR_BIND_LINE = R"(o.bind("SUPER + N", "Notes", "vesk"))";
inline constexpr std::string_view HYPR_LAUNCH_LINE = R"(o.launch_on_start("vesk --service"))";
inline constexpr std::string_view HYPR_REQUIRE_LINE = R"(require("hypr.vesk"))";
inline constexpr std::string_view HYPR_COMMENT = "-- vesk: super n, and its service at login (vesk --setup).";
// Written by earlier versions; replaced whenever the module is written.
inline constexpr std::string_view HYPR_OLD_COMMENT =
    "-- vesk: super n, its floating window, its service at login (vesk --setup).";

struct HyprlandStatus {
  bool lua_config_present = false;
  bool bind_enabled = false;
  bool launch_enabled = false;
};

// The module's nine lines; a line switched off is written behind "-- ".
std::string hyprland_module_text(bool bind_on, bool launch_on);

HyprlandStatus hyprland_status(const std::filesystem::path& config);

// Writes <config>/hypr/vesk.lua and makes hyprland.lua require it.
Status install_hyprland(const std::filesystem::path& config, bool bind_on, bool launch_on);

// Asks a running Hyprland to read its configuration again; failures ignored.
void hyprctl_reload();

}  // namespace vesk
