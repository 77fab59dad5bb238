/*
 * Feeds obsidian.json text, well formed and broken, to scan_obsidian_json, then checks which
 * folder becomes the vault. The parser tests need no files. The VaultChoice tests write registry
 * files where the environment points and create real folders, because a listed path counts only if
 * its folder exists. Choice runs in two layers: default_vault picks among the Obsidian files, and
 * vault_path puts VESK_VAULT and the saved configuration ahead of that. Tests that change
 * variables do so through ScopedEnv, so helpers that read the environment must be called while
 * their variable is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/config.hpp"
#include "core/obsidian.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// HOME must be set when this is called, since a path cannot be built from a null pointer.
fs::path home() { return std::getenv("HOME"); }
// Needs XDG_CONFIG_HOME; a test that unsets it has to spell the file's path through home()
// instead.
fs::path own_json() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "obsidian/obsidian.json"; }
fs::path flatpak_json() {
  return home() / ".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json";
}
fs::path snap_json() { return home() / "snap/obsidian/current/.config/obsidian/obsidian.json"; }

// The path goes in without JSON escaping, so it must hold no quote or backslash. Text in extra
// follows the path's closing quote directly and so has to bring its own comma.
std::string vault_json(const fs::path& path, std::string_view extra = "") {
  return "{\"vaults\":{\"id\":{\"path\":\"" + path.string() + "\"" + std::string(extra) + "}}}";
}

TEST(ObsidianJson, DecodesPathEscapes) {
  struct Case {
    std::string_view json;
    // No value means that the scan must yield no vault at all, not one with an empty or partly
    // decoded path.
    std::optional<std::string> path;
  } cases[] = {
      {R"({"path":"/v/caf\u00e9"})", "/v/caf\xC3\xA9"},
      {R"({"path":"/v/caf\u00E9x"})", "/v/caf\xC3\xA9x"},
      {R"({"path":"/v/\u+0e9"})", "/v/\xC3\xA9"},
      {R"({"path":"a\nb\tc\/d\\e\"f\rg\bh"})", "a\nb\tc/d\\e\"frgbh"},
      {R"({"path" :
           "/v/x"})", "/v/x"},
      {R"({"path":"/v/\ud83d\ude00"})", std::nullopt},  // surrogates are not combined
      {R"({"path":"/v/\u12G4"})", std::nullopt},
      {R"({"path":"/v/\u"})", std::nullopt},
      {R"({"path":"/v/a}b"})", std::nullopt},  // the object ends inside the string
      {R"({"path":"/v/a\})", std::nullopt},     // backslash at the object's end
      {R"({"path":"/v/a)", std::nullopt},       // truncated
      {R"({"path":/v/a"})", std::nullopt},      // no opening quote
      {R"({"path""/v/a"})", std::nullopt},      // no colon
      {R"({"path":"/v/a"})", "/v/a"},
  };
  for (const auto& c : cases) {
    const auto vaults = scan_obsidian_json(c.json);
    if (c.path) {
      ASSERT_EQ(vaults.size(), 1u) << c.json;
      EXPECT_EQ(vaults[0].path.string(), *c.path) << c.json;
    } else {
      EXPECT_TRUE(vaults.empty()) << c.json;
    }
  }
}

// White space may stand around the colon and the value. A time that is no number, or that does not
// fit, reads as 0 and leaves the vault in the list.
TEST(ObsidianJson, ReadsFlagsOfTheSurroundingObject) {
  const auto vaults = scan_obsidian_json(R"({"vaults":{
    "a":{"path":"/a","ts":1700000000000,"open" :
         true},
    "b":{"ts": 12 ,"path":"/b"},
    "c":{"path":"/c","ts":99999999999999999999,"open":false},
    "d":{"path":"/d","ts":"x"}
  }})");
  ASSERT_EQ(vaults.size(), 4u);
  EXPECT_EQ(vaults[0], (ObsidianVault{"/a", 1700000000000u, true}));
  EXPECT_EQ(vaults[1], (ObsidianVault{"/b", 12, false}));
  EXPECT_EQ(vaults[2], (ObsidianVault{"/c", 0, false}));  // beyond 64 bits
  EXPECT_EQ(vaults[3], (ObsidianVault{"/d", 0, false}));
}

// Malformed files: an object is whatever lies between the braces around a
// "path", and its flags are searched with all white space removed.
TEST(ObsidianJson, MalformedObjectsKeepTheirFlags) {
  using V = ObsidianVault;
  // The span runs from the nearest opening brace before the path to the first closing brace after
  // it, and the first match for a flag wins. In the third row that brace is the one of the inner
  // object, so ts is 1 and not 2.
  struct Case {
    std::string_view json;
    std::vector<V> vaults;
  } cases[] = {
      {R"({"path":"/a","path":"/b","ts":5,"open":true})", {{"/a", 5, true}, {"/b", 5, true}}},
      {R"("path":"/a" "ts": 7 "path":"/b" "open" : true)", {{"/a", 7, true}, {"/b", 7, true}}},
      {R"({"x":{"ts":1},"path":"/a","ts":2})", {{"/a", 1, false}}},
      {R"({"path":"/a"}{"open":true,"path":"/b","ts":3})", {{"/a", 0, false}, {"/b", 3, true}}},
      {R"("open":true}{"path":"/a","ts":1}"ts":2)", {{"/a", 1, false}}},
      {"{\"path\":\"/a\",\"op en\" :\n tr\tue,\"t\ns\":0004}", {{"/a", 4, true}}},
      {R"({"path":"/a","open":tru}{"open":true})", {{"/a", 0, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_obsidian_json(c.json), c.vaults) << c.json;

  // Many keys in one object, and none of the braces.
  std::string one_object = "{", no_braces;
  // Every entry shares the flags at the very end of the text, so both strings check that a flag is
  // found across 10,000 keys. Without braces the span is the whole text, which is why even /v0
  // gets ts 9.
  for (int i = 0; i < 10'000; ++i) {
    one_object += "\"path\":\"/v" + std::to_string(i) + "\", ";
    no_braces += "\"path\":\"/v" + std::to_string(i) + "\", ";
  }
  one_object += "\"ts\":9, \"open\":true}";
  no_braces += "\"ts\":9";
  const auto many = scan_obsidian_json(one_object);
  ASSERT_EQ(many.size(), 10'000u);
  EXPECT_EQ(many.back(), (V{"/v9999", 9, true}));
  const auto loose = scan_obsidian_json(no_braces);
  ASSERT_EQ(loose.size(), 10'000u);
  EXPECT_EQ(loose.front(), (V{"/v0", 9, false}));
}

TEST(ObsidianJson, EveryTruncationIsHarmless) {
  const std::string json =
      R"({"vaults":{"a":{"path":"/v/caf\u00e9 \"x\"","ts":17,"open":true},"b":{"path":"/w"}}})";
  // The bound is inclusive so that the uncut text is scanned too. Cuts fall inside the escape, the
  // quoted part and the flags, and none may produce a vault without a path.
  for (std::size_t n = 0; n <= json.size(); ++n) {
    for (const auto& v : scan_obsidian_json(std::string_view(json).substr(0, n)))
      EXPECT_FALSE(v.path.empty());
  }
  EXPECT_EQ(scan_obsidian_json(json).size(), 2u);
}

// Holds the vault folders of one test. The JSON files lie outside dir, in the folders named by the
// environment, so a test must write each file whose content it depends on.
class VaultChoice : public ::testing::Test {
 protected:
  fs::path make_vault(const std::string& name) {
    fs::create_directories(dir / name);
    return dir / name;
  }
  TempDir dir;
};

TEST_F(VaultChoice, OpenBeatsNewerAndTheLastOfATieWins) {
  const auto old_open = make_vault("old-open");
  const auto newer = make_vault("newer");
  // The open vault has ts 1 and the other ts 9, so the open flag must be compared before the time.
  write_file(own_json(), "{\"vaults\":{\"1\":{\"path\":\"" + old_open.string() +
                             "\",\"ts\":1,\"open\":true},\"2\":{\"path\":\"" + newer.string() +
                             "\",\"ts\":9}}}");
  EXPECT_EQ(default_vault(), old_open);

  const auto first = make_vault("first");
  const auto second = make_vault("second");
  // The missing folder has the highest time, 7, and would win if it were not dropped before the
  // comparison. The other two tie at 5, and the later entry is chosen.
  write_file(own_json(), "{\"1\":{\"path\":\"" + first.string() + "\",\"ts\":5},\"2\":{\"path\":\"" +
                             second.string() + "\",\"ts\":5},\"3\":{\"path\":\"" +
                             (dir / "gone").string() + "\",\"ts\":7}}");
  const auto listed = list_obsidian_vaults();
  ASSERT_EQ(listed.size(), 2u);  // the missing folder is left out
  EXPECT_EQ(default_vault(), second);
}

TEST_F(VaultChoice, LaterFilesCountOnlyWhenEarlierOnesGiveNoVault) {
  const auto flatpak = make_vault("flatpak");
  const auto snap = make_vault("snap");
  write_file(flatpak_json(), vault_json(flatpak));
  write_file(snap_json(), vault_json(snap));
  // The first file parses well but lists only a missing folder, so the search must go on to the
  // next file. Flatpak is asked before snap.
  write_file(own_json(), vault_json(dir / "missing"));
  EXPECT_EQ(default_vault(), flatpak);

  fs::remove(flatpak_json());
  EXPECT_EQ(default_vault(), snap);

  // Here the key has no quoted value, so the file gives no vault and the search continues as if it
  // listed nothing.
  write_file(own_json(), "not json at all {\"path\": }");
  EXPECT_EQ(default_vault(), snap);

  const auto own = make_vault("own");
  write_file(own_json(), vault_json(own));
  EXPECT_EQ(default_vault(), own);
}

TEST_F(VaultChoice, OwnFileFallsBackToHomeConfigAndSkipsInvalidUtf8) {
  const auto a = make_vault("a");
  ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
  write_file(home() / ".config/obsidian/obsidian.json", vault_json(a));
  EXPECT_EQ(default_vault(), a);

  // One bad byte after complete JSON discards the whole file, although the vault before it is
  // readable and its folder exists.
  write_file(home() / ".config/obsidian/obsidian.json", vault_json(a) + "\xFF");
  EXPECT_EQ(default_vault(), std::nullopt);
}

TEST_F(VaultChoice, ARelativeConfigHomeStillNamesTheFile) {
  const auto a = make_vault("a");
  write_file(dir / "rel/obsidian/obsidian.json", vault_json(a));
  // The working directory belongs to the whole process, so it is put back by hand. The check
  // before that is an EXPECT, which lets the test go on to the restoring line when it fails.
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  ScopedEnv relative("XDG_CONFIG_HOME", "rel");
  EXPECT_EQ(default_vault(), a);
  fs::current_path(old);
}

TEST_F(VaultChoice, NoHomeMeansNoObsidianVault) {
  // The file is written while HOME is still set. XDG_CONFIG_HOME stays set afterwards, yet without
  // HOME even this file is not consulted.
  write_file(own_json(), vault_json(make_vault("a")));
  ScopedEnv unset("HOME", std::nullopt);
  EXPECT_TRUE(list_obsidian_vaults().empty());
}

// Each step adds a source of higher rank while the lower ones stay in place, so a wrong order
// would show as the wrong folder.
TEST_F(VaultChoice, EnvironmentThenConfigThenObsidian) {
  const auto obsidian = make_vault("obsidian");
  const auto configured = make_vault("configured");
  write_file(own_json(), vault_json(obsidian));
  EXPECT_EQ(vault_path(), obsidian);

  Config config;
  config.vault = configured;
  ASSERT_TRUE(save_config(config).ok());
  EXPECT_EQ(vault_path(), configured);

  config.vault = dir / "plain-file";
  write_file(*config.vault, "x");
  ASSERT_TRUE(save_config(config).ok());
  EXPECT_EQ(vault_path(), obsidian);  // a configured file is not a vault

  {
    ScopedEnv env("VESK_VAULT", (dir / "nowhere").string());
    EXPECT_EQ(vault_path(), dir / "nowhere");  // untested
  }
  ScopedEnv empty("VESK_VAULT", "");
  EXPECT_EQ(vault_path(), fs::path());
}

}  // namespace
}  // namespace vesk
