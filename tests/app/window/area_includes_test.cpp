// The window's areas include only the record and the areas below them
// (window_state.hpp says the order); a call upward goes through the
// window's hooks. The link-time layer checks cannot see this: the areas
// share one library.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// From the ground up; the record and scroll_hold beside it sit below them all.
constexpr std::array<std::string_view, 6> AREAS = {"document", "settings", "editing", "reading", "switcher", "input"};

// The floor of a path below app/window: -1 for the files beside the record,
// an area's index, or the top for build_window.
int floor_of(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  for (std::size_t i = 0; i < AREAS.size(); ++i)
    if (first == AREAS[i]) return static_cast<int>(i);
  return first.starts_with("build_window") ? static_cast<int>(AREAS.size()) : -1;
}

std::vector<std::string> upward_includes(const fs::path& root) {
  std::vector<std::string> found;
  constexpr std::string_view prefix = "#include \"app/window/";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    const int floor = floor_of(relative);
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with(prefix)) continue;
      const std::string target = line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size());
      if (floor_of(target) > floor) found.push_back(relative.string() + " -> " + target);
    }
  }
  return found;
}

TEST(WindowAreas, IncludesRunDownward) {
  const fs::path root = test::source_dir() / "app/window";
  ASSERT_TRUE(fs::is_directory(root));
  EXPECT_EQ(upward_includes(root), std::vector<std::string>{});
}

}  // namespace
}  // namespace vesk
