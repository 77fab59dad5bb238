/*
 * Checks path helpers that work on the text of a path, so none of the folders named here has to
 * exist. path_below strips a base and returns the rest, which may still climb upwards;
 * stays_inside is the separate test that rejects such a rest. Code that needs containment has to
 * use both.
 */
#include <gtest/gtest.h>

#include "core/paths.hpp"

namespace vesk {
namespace {

TEST(Paths, BelowComparesWholeComponents) {
  struct Case {
    const char *base, *p;
    // An empty string means that both paths are equal, while no value means that p is not below
    // the base.
    std::optional<std::string> rest;
  } cases[] = {
      {"/home/u", "/home/u/notes/a.md", "notes/a.md"},
      {"/home/u/", "/home/u//notes/./a.md", "notes/a.md"},
      {"/home/u", "/home/u", ""},
      {"/home/u", "/home/user/x", std::nullopt},
      {"/home/u", "home/u/x", std::nullopt},
      {"/v", "/v/../etc", "../etc"},  // lexical only: stays_inside refuses it
  };
  for (const auto& c : cases) {
    const auto rest = path_below(c.base, c.p);
    ASSERT_EQ(rest.has_value(), c.rest.has_value()) << c.base << " " << c.p;
    if (rest) {
      EXPECT_EQ(rest->string(), *c.rest) << c.base << " " << c.p;
    }
  }
}

TEST(Paths, StaysInsideRefusesRootsAndParents) {
  EXPECT_TRUE(stays_inside("Daily/2024"));
  EXPECT_TRUE(stays_inside(""));
  // Dots inside a longer name are harmless; only a component that is exactly two dots counts as a
  // parent.
  EXPECT_TRUE(stays_inside("a..b/c"));
  EXPECT_FALSE(stays_inside("/etc"));
  EXPECT_FALSE(stays_inside("a/../../b"));
  EXPECT_FALSE(stays_inside(".."));
}

TEST(Paths, NamesAndParents) {
  EXPECT_EQ(last_name("/v/"), "v");
  EXPECT_EQ(last_name("/"), std::nullopt);
  EXPECT_EQ(last_name("a/.."), std::nullopt);
  EXPECT_EQ(parent_folder("/v/a.md"), std::filesystem::path("/v"));
  // A bare name has an empty parent, which differs from the root's having none.
  EXPECT_EQ(parent_folder("a.md"), std::filesystem::path(""));
  EXPECT_EQ(parent_folder("/"), std::nullopt);
}

}  // namespace
}  // namespace vesk
