// A vault reached through a symbolic link: the paths of open documents have
// their links resolved, so the vault is compared in the same form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "core/config.hpp"
#include "core/links.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// The real vault lives in data/notes-real; the user reaches it as home/Notes,
// a link, and the home folder itself may be a link (home → users/u).
class LinkedVault : public ::testing::Test {
 protected:
  LinkedVault() {
    write_file(real / "Plan.md", "# Plan\n");
    write_file(real / "Sub/y.md", "[[../Plan]] [x](../Plan.md)\n");
    write_file(real / "Deep/Plan.md", "# Deep plan\n");
    write_file(real / "Deep/z.md", "[[Plan]]\n");
    fs::create_directories(dir / "users/u");
    fs::create_symlink(dir / "users/u", dir / "home");
    fs::create_symlink(real, dir / "home/Notes");
  }
  TempDir dir;
  const fs::path real = fs::canonical(dir.path()) / "data/notes-real";
  const fs::path named = dir / "home/Notes";
};

TEST_F(LinkedVault, EverySourceGivesTheResolvedVault) {
  struct Source {
    const char* name;
    std::function<void(std::optional<ScopedEnv>&)> set;
  };
  const Source sources[] = {
      {"VESK_VAULT", [&](std::optional<ScopedEnv>& vault) { vault.emplace("VESK_VAULT", named.string()); }},
      {"config.toml",
       [&](std::optional<ScopedEnv>&) {
         Config c;
         c.vault = named;
         ASSERT_TRUE(save_config(c));
       }},
      {"obsidian.json",
       [&](std::optional<ScopedEnv>&) {
         write_file(fs::path(std::getenv("XDG_CONFIG_HOME")) / "obsidian/obsidian.json",
                    "{\"vaults\":{\"a\":{\"path\":\"" + named.string() + "\",\"open\":true}}}");
       }},
  };
  for (const auto& source : sources) {
    ScopedEnv env("VESK_VAULT", std::nullopt);
    TempDir config;
    ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
    std::optional<ScopedEnv> vault;
    source.set(vault);
    EXPECT_EQ(named_vault(), named) << source.name;
    EXPECT_EQ(vault_path(), real) << source.name;
  }
}

TEST_F(LinkedVault, LinksResolveAndPathsShowBelowTheVault) {
  ScopedEnv env("VESK_VAULT", named.string());
  ScopedEnv home("HOME", (dir / "home").string());
  const auto vault = vault_path();
  ASSERT_TRUE(vault);
  const fs::path y = real / "Sub/y.md";  // as a window holds it

  // Both link kinds from Sub/y.md reach Plan.md at the vault's root.
  for (const auto kind : {LinkKind::Wikilink, LinkKind::Other}) {
    const auto target = parse_link_target(kind, kind == LinkKind::Wikilink ? "../Plan" : "../Plan.md");
    ASSERT_TRUE(target.note());
    EXPECT_EQ(resolve_wikilink(*vault, y, target.note()->name), real / "Plan.md");
  }
  // The note beside the current one comes first.
  EXPECT_EQ(resolve_wikilink(*vault, real / "Deep/z.md", "Plan"), real / "Deep/Plan.md");

  EXPECT_EQ(display_path(y), "Notes/Sub/y.md");
  EXPECT_EQ(display_path(named / "Sub/y.md"), "Notes/Sub/y.md");
  // Outside the vault, below a home folder that is a link.
  EXPECT_EQ(display_path(fs::canonical(dir.path()) / "users/u/x.md"), "~/x.md");
}

}  // namespace
}  // namespace vesk
