// The user's base directories.
#pragma once

#include <filesystem>
#include <optional>

namespace vesk {

struct XdgDirs {
  std::filesystem::path config;
  std::filesystem::path data;
  std::filesystem::path state;
};

// Absent when HOME is unset; an XDG variable counts only when absolute.
std::optional<XdgDirs> xdg_dirs();

}  // namespace vesk
