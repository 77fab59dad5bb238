/*
 * Connects vesk to Hyprland through a Lua module of its own, loaded by one require line in the
 * user's hyprland.lua. Switches that are off stay in the module as commented-out lines, and status
 * is read back by looking for the active lines. Installing changes files only; the reload is a
 * separate call, to be made afterwards for a running session to pick them up.
 */
#include "core/desktop_hyprland.hpp"

#include <cstdlib>

#include "core/atomic_write.hpp"
#include "core/desktop.hpp"
#include "core/desktop_process.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text. Commenting a line out inserts that same line again
  // behind "-- ", so resuming earlier would never end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

fs::path hyprland_lua(const fs::path& config) { return config / "hypr" / "hyprland.lua"; }
fs::path module_path(const fs::path& config) { return config / "hypr" / "vesk.lua"; }

}  // namespace

std::string hyprland_module_text(bool bind_on, bool launch_on) {
  std::string text =
      "-- vesk: written by `vesk --setup` and vesk's settings page (ctrl ,).\n"
      "-- `vesk --setup remove` takes it out.\n"
      "\n"
      "-- super n opens vesk, the switcher over your vault, as a regular window\n"
      "-- that tiles like any other.\n";
  text += HYPR_BIND_LINE;
  text +=
      "\n"
      "\n"
      "-- Keep vesk's service warm from login, so even the first open is instant.\n";
  text += HYPR_LAUNCH_LINE;
  text += "\n";
  if (!bind_on) replace_all(text, HYPR_BIND_LINE, "-- " + std::string(HYPR_BIND_LINE));
  if (!launch_on) replace_all(text, HYPR_LAUNCH_LINE, "-- " + std::string(HYPR_LAUNCH_LINE));
  return text;
}

HyprlandStatus hyprland_status(const fs::path& config) {
  HyprlandStatus status;
  const auto lua = read_utf8_file(hyprland_lua(config));
  status.lua_config_present = lua.has_value();
  std::string module;
  // Without the require line the module isn't loaded, so its content is ignored and both switches
  // read as off.
  if (lua && has_line(*lua, HYPR_REQUIRE_LINE)) module = read_utf8_file(module_path(config)).value_or("");
  status.bind_enabled = has_line(module, HYPR_BIND_LINE);
  status.launch_enabled = has_line(module, HYPR_LAUNCH_LINE);
  return status;
}

// Fails before writing anything when hyprland.lua can't be read. Calling it again rewrites the
// module with the new switches but adds no second require line.
Status install_hyprland(const fs::path& config, bool bind_on, bool launch_on) {
  const auto lua = read_utf8_file(hyprland_lua(config));
  if (!lua) return Error{"no ~/.config/hypr/hyprland.lua (Omarchy's Hyprland config)"};
  // The module goes first, so hyprland.lua never gains a require line for a file that couldn't be
  // written.
  if (auto written = write_atomic(module_path(config), hyprland_module_text(bind_on, launch_on)); !written)
    return written;

  std::string text = *lua;
  replace_all(text, HYPR_OLD_COMMENT, HYPR_COMMENT);
  if (!has_line(text, HYPR_REQUIRE_LINE)) {
    // A last line without a newline must be ended first, or the additions would run into it.
    const bool needs_break = text.empty() || text.back() != '\n';
    if (needs_break) text += '\n';
    text += '\n';
    text += HYPR_COMMENT;
    text += '\n';
    text += HYPR_REQUIRE_LINE;
    text += '\n';
  }
  // Leaves the user's file untouched when nothing in it would change.
  if (text == *lua) return ok_status();
  return write_atomic(hyprland_lua(config), text);
}

void hyprctl_reload() {
  // Hyprland sets this variable for its session; without it there is no instance to tell.
  if (!std::getenv("HYPRLAND_INSTANCE_SIGNATURE")) return;
  (void)run_program({"hyprctl", "reload", "config-only"}, ChildOutput::Discard);
}

}  // namespace vesk
