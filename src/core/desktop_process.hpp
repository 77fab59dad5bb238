// Running the desktop's helper programs (xdg-mime, update-desktop-database,
// hyprctl) from argument lists, never through a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vesk {

// What becomes of the child's standard output.
enum class ChildOutput { Inherit, Discard, Capture };

struct ChildExit {
  bool success = false;  // exited with status 0
  std::string output;    // standard output, when captured
};

// The first executable `name` on PATH (a name with '/' is taken as it is).
std::optional<std::filesystem::path> find_program(std::string_view name);

// Starts argv[0] from PATH, waits for it and reaps it. The child keeps only
// descriptors 0 to 2. An error means it could not be started.
Result<ChildExit> run_program(const std::vector<std::string>& argv, ChildOutput output);

}  // namespace vesk
