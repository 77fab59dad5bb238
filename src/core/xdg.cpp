/*
 * Builds the three directories afresh from the environment on each call; HOME is required even
 * when all three XDG variables are absolute.
 */
#include "core/xdg.hpp"

#include <cstdlib>
#include <string>

namespace vesk {

namespace {

std::filesystem::path base_dir(const char* variable, const std::filesystem::path& fallback) {
  const char* value = std::getenv(variable);
  // An empty value fails this test too, its first character being the terminator.
  if (value && value[0] == '/') return value;
  return fallback;
}

}  // namespace

std::optional<XdgDirs> xdg_dirs() {
  const char* home_env = std::getenv("HOME");
  if (!home_env) return std::nullopt;
  const std::filesystem::path home = home_env;
  return XdgDirs{
      base_dir("XDG_CONFIG_HOME", home / ".config"),
      base_dir("XDG_DATA_HOME", home / ".local/share"),
      base_dir("XDG_STATE_HOME", home / ".local/state"),
  };
}

}  // namespace vesk
