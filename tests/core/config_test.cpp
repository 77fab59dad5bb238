/*
 * Checks where settings and runtime files live and how the settings file is read and written.
 * parse_config and config_text are tested on plain strings, save_config and load_config through a
 * real file, and runtime_dir through the folder it makes or refuses. The paths depend on
 * environment variables, which the tests replace for their own scope with ScopedEnv.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config.hpp"
#include "core/runtime_dir.hpp"
#include "core/xdg.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(XdgDirs, OnlyAbsoluteVariablesCount) {
  ScopedEnv home("HOME", "/h");
  {
    // A relative and an empty value both count as unset and fall back to the folder under HOME;
    // the absolute one is used as it is.
    ScopedEnv c("XDG_CONFIG_HOME", "relative"), d("XDG_DATA_HOME", ""), s("XDG_STATE_HOME", "/st");
    auto dirs = xdg_dirs();
    ASSERT_TRUE(dirs);
    EXPECT_EQ(dirs->config, "/h/.config");
    EXPECT_EQ(dirs->data, "/h/.local/share");
    EXPECT_EQ(dirs->state, "/st");
  }
  // An absolute XDG_CONFIG_HOME doesn't make up for a missing HOME: there are no folders at all,
  // and so no config path.
  ScopedEnv no_home("HOME", std::nullopt), c("XDG_CONFIG_HOME", "/abs");
  EXPECT_FALSE(xdg_dirs());
  EXPECT_FALSE(config_path());
}

TEST(Config, ParsesEachKeyByItsRules) {
  struct Case {
    const char* text;
    Config expected;
  };
  // Expected values are vault, hide_done, bump_updated and text_size, and {} means the defaults
  // with size 100. The last line for a key decides even when it is bad, so 120 followed by "oops"
  // gives 100, not 120. Booleans must match exactly, with no comment behind them, while a quoted
  // vault may have one. In quotes a backslash yields the next character, so "/n\otes" is /notes.
  // The last row has non-ASCII spaces around the key, which are trimmed too.
  const Case cases[] = {
      {"", {}},
      {"text_size = 300\n", {std::nullopt, false, false, 300}},
      {"text_size = 49\n", {}},
      {"text_size = 301\n", {}},
      {"text_size = +120\n", {std::nullopt, false, false, 120}},
      {"text_size = -120\n", {}},
      {"text_size = 1 20\n", {}},
      {"text_size = 120 big\n", {}},
      {"text_size = +\n", {}},
      {"text_size = 99999999999\n", {}},
      {"text_size = 120\ntext_size = oops\n", {}},
      {"hide_done = TRUE\n", {}},
      {"hide_done = true # yes\n", {}},
      {"hide_done = false\nhide_done = true\n", {std::nullopt, true, false, 100}},
      {"bump_updated=true\r\nhide_done = true\r\n", {std::nullopt, true, true, 100}},
      {"  # hide_done = true\nHide_done = true\nno equals sign\n", {}},
      {"vault = \"/a \\\"b\\\" c\\\\d\"\n", {"/a \"b\" c\\d", false, false, 100}},
      {"vault = \"/n\\otes\" # comment\n", {"/notes", false, false, 100}},
      {"vault = \"\"\n", {}},
      {"vault = \"/open\n", {}},
      {"vault = /bare\n", {}},
      {"vault = \"/x\\\n", {}},
      {"vault = \"/x\"\nvault = bad\n", {}},
      {"\xE3\x80\x80text_size\xC2\xA0= 110\n", {std::nullopt, false, false, 110}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_config(c.text), c.expected) << c.text;
}

TEST(Config, WritesTheCommentedTemplateByteForByte) {
  Config config;
  config.hide_done = true;
  config.text_size = 135;
  // The vault isn't set, so its line stays a commented example, while the other keys are written
  // out with their values.
  EXPECT_EQ(config_text(config),
            "# vesk settings. The settings page (ctrl , in vesk) writes this file;\n"
            "# editing it by hand works too.\n"
            "\n"
            "# A vault to use instead of the one Obsidian has open.\n"
            "# vault = \"/path/to/a/vault\"\n"
            "\n"
            "# Start new windows with done tasks hidden (h shows them).\n"
            "hide_done = true\n"
            "\n"
            "# When saving a note, set its frontmatter `updated:` to today.\n"
            "bump_updated = false\n"
            "\n"
            "# Reading text size, percent (ctrl + and ctrl - change it).\n"
            "text_size = 135\n");
}

TEST(Config, SaveAndLoadRoundTripAWkwardVaultPaths) {
  Config config;
  // The backslash at the end is the hard case: written without escaping, it would swallow the
  // closing quote and the vault would be lost on loading.
  config.vault = "/notes/\"quoted\"/back\\slash\\";
  config.bump_updated = true;
  auto written = save_config(config);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, *config_path());
  EXPECT_EQ(load_config(), config);
  EXPECT_EQ(test::read_file(*written), config_text(config));
}

TEST(Config, UnreadableOrInvalidFilesGiveTheDefaults) {
  // The first line is valid, but one byte that isn't UTF-8 rejects the whole file, so the size
  // isn't 120 either.
  test::write_file(*config_path(), "text_size = 120\n\xFF\n");
  EXPECT_EQ(load_config(), Config{});
  ScopedEnv no_home("HOME", std::nullopt);
  // Without HOME, loading quietly gives the defaults, but saving has to report that nothing was
  // written.
  EXPECT_EQ(load_config(), Config{});
  auto saved = save_config(Config{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "HOME isn't set");
}

// The members depend on their order: tmp must exist before TMPDIR can point to it, and dir is the
// path expected inside it, which ends in the user's id.
class RuntimeDir : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv no_xdg{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
  std::filesystem::path dir = tmp / ("vesk-" + std::to_string(getuid()));
};

TEST_F(RuntimeDir, AbsoluteXdgValueIsUsedUnchecked) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", "/nonexistent/run");
  // The folder doesn't exist and is returned all the same, so an absolute value is neither checked
  // nor created.
  EXPECT_EQ(*runtime_dir(), "/nonexistent/run");
}

TEST_F(RuntimeDir, CreatesAPrivateFolderUnderTmpdir) {
  // A relative value counts as unset, which sends the lookup on to TMPDIR.
  ScopedEnv relative("XDG_RUNTIME_DIR", "run");
  auto got = runtime_dir();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, dir);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(runtime_dir());  // existing and private: accepted again
}

TEST_F(RuntimeDir, RefusesFoldersThatArentPrivateOrOurs) {
  const std::string refusal = dir.string() + " isn't a private folder of yours";
  mkdir(dir.c_str(), 0755);
  // mkdir's mode is cut down by the umask, so with a strict one the folder could come out private;
  // chmod makes it 0755 for certain.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(runtime_dir().error(), refusal);

  rmdir(dir.c_str());
  const auto real = tmp / "real";
  mkdir(real.c_str(), 0700);
  // The target is private and has the right owner, so the refusal shows that the link itself is
  // what gets looked at.
  std::filesystem::create_directory_symlink(real, dir);
  EXPECT_EQ(runtime_dir().error(), refusal);

  std::filesystem::remove(dir);
  mkdir(dir.c_str(), 0700);
  // Giving a folder to another owner needs privilege on Linux, so the test stops here for an
  // ordinary user.
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_EQ(runtime_dir().error(), refusal);
}

TEST_F(RuntimeDir, ReportsTheSystemErrorWhenItCannotBeMade) {
  ScopedEnv missing("TMPDIR", (tmp / "missing").string());
  auto got = runtime_dir();
  ASSERT_FALSE(got);
  // The parent is missing and isn't created: just the last folder of the path is made, and the
  // system's own message comes back.
  EXPECT_EQ(got.error(), "No such file or directory");
}

}  // namespace
}  // namespace vesk
