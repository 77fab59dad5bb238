// The settings page's rules without a display: what each row shows, how the
// vault choices cycle, which keys do what, and the small text helpers.
#include <gtest/gtest.h>

#include "app/window/settings/settings_rows.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::optional<fs::path>>;

// The home prefix is matched by whole path parts after the path is normalized:
// "/home/ann/./notes//Work/" loses its "." and doubled slashes, while "/home/anna" shares letters
// with the home but not a folder. The home itself keeps a slash, "~/". A byte that is not UTF-8
// comes back as U+FFFD, so the row gets valid text.
TEST(SettingsText, TildePath) {
  const std::optional<fs::path> home = fs::path("/home/ann");
  struct Case {
    const char* path;
    std::optional<fs::path> home;
    const char* want;
  } cases[] = {
      {"/home/ann/notes/Work", home, "~/notes/Work"},
      {"/home/ann/./notes//Work/", home, "~/notes/Work"},
      {"/home/ann", home, "~/"},
      {"/home/anna/notes", home, "/home/anna/notes"},  // a longer name is not below
      {"/srv/notes", home, "/srv/notes"},
      {"/home/ann/notes", fs::path("/home/ann/"), "~/notes"},
      {"/home/ann/notes", std::nullopt, "/home/ann/notes"},
      {"/home/ann/b\xffz", home, "~/b\uFFFDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(tilde_path(c.path, c.home), c.want) << c.path;
}

// Only the first character may change, so "vesk" later in a message keeps its small letter. That
// character may be several bytes long and may grow, as one sharp s becomes "SS".
TEST(SettingsText, CapitalizeFirst) {
  EXPECT_EQ(capitalize_first("markdown files open in vesk"), "Markdown files open in vesk");
  EXPECT_EQ(capitalize_first("xdg-mime couldn't change the default"), "Xdg-mime couldn't change the default");
  EXPECT_EQ(capitalize_first("\u00dfa b"), "SSa b");  // full upper-casing
  EXPECT_EQ(capitalize_first("\u00e9lan"), "\u00c9lan");
  EXPECT_EQ(capitalize_first("Already"), "Already");
  EXPECT_EQ(capitalize_first("1 thing"), "1 thing");
  EXPECT_EQ(capitalize_first(""), "");
  // Here a broken first byte is kept as it is; tilde_path replaces one.
  EXPECT_EQ(capitalize_first("\xff rest"), "\xff rest");
}

// The result stays within 0 and count - 1 for negative steps too: -5 over 4 gives 3, where C++'s %
// would give -1.
TEST(SettingsText, WrapIndex) {
  EXPECT_EQ(wrap_index(-1, 4), 3);
  EXPECT_EQ(wrap_index(-5, 4), 3);
  EXPECT_EQ(wrap_index(4, 4), 0);
  EXPECT_EQ(wrap_index(6, 4), 2);
  EXPECT_EQ(wrap_index(0, 1), 0);
  // A count of 0 gives 0. It needs its own case, as % by zero is undefined.
  EXPECT_EQ(wrap_index(3, 0), 0);
}

// A closing slash does not hide the name, though std::filesystem's filename() is empty for
// "/v/Work/". Where no real name is left, as for "/" and "..", the whole path is returned.
TEST(SettingsText, FolderName) {
  EXPECT_EQ(folder_name("/v/Work/"), "Work");
  EXPECT_EQ(folder_name("/"), "/");
  EXPECT_EQ(folder_name("/v/.."), "/v/..");
}

TEST(VaultChoices, SortedByFolderNameWithoutRepeatsThenTheConfiguredOne) {
  // "/v/Work/" repeats "/v/Work" once normalized, so it is dropped. Case is ignored in the sort:
  // by bytes "Work" would come before "alpha". The configured vault goes last instead of being
  // sorted in, where "Mine" would stand before "notes".
  const Paths got = vault_choices({"/v/Work", "/w/notes", "/v/Work/", "/x/alpha"}, fs::path("/elsewhere/Mine"));
  const Paths want = {std::nullopt, fs::path("/x/alpha"), fs::path("/w/notes"), fs::path("/v/Work"),
                      fs::path("/elsewhere/Mine")};
  EXPECT_EQ(got, want);
  // A configured vault that Obsidian lists is not added twice.
  EXPECT_EQ(vault_choices({"/v/Work"}, fs::path("/v/./Work/")), (Paths{std::nullopt, fs::path("/v/Work")}));
  // The empty choice, Follow Obsidian, is there even with no vaults at all, so the list has
  // something to step through.
  EXPECT_EQ(vault_choices({}, std::nullopt), (Paths{std::nullopt}));
}

TEST(VaultChoices, PathsWithoutANameComeFirstAndTheSortIsStable) {
  // The root has no folder name, and the empty name sorts before a real one.
  EXPECT_TRUE(compare_vault_paths("/", "/a") < 0);
  EXPECT_TRUE(compare_vault_paths("/b/zed", "/a/Abc") > 0);
  // Only the last part counts: "ab" comes before "abc", although "/b" comes after "/a".
  EXPECT_TRUE(compare_vault_paths("/b/ab", "/a/abc") < 0);
  EXPECT_TRUE(compare_vault_paths("/one/Same", "/two/same") == 0);
  // "same" and "Same" compare equal, so they keep the order they were given in. Sorting by the
  // full path would put "/one/Same" first.
  const Paths got = vault_choices({"/two/same", "/one/Same", "/"}, std::nullopt);
  EXPECT_EQ(got, (Paths{std::nullopt, fs::path("/"), fs::path("/two/same"), fs::path("/one/Same")}));
}

TEST(VaultChoices, StepsWrapAtBothEndsWithTheirMessages) {
  // The choices are Follow Obsidian, notes, Work and Mine, in that order, and the walk starts on
  // the last of them.
  const Paths choices = vault_choices({"/v/Work", "/v/notes"}, fs::path("/o/Mine"));
  // This is the vault that following Obsidian leads to. It supplies the name in brackets in the
  // message; the choice itself stays empty.
  const std::optional<fs::path> fallback = fs::path("/v/Work");
  std::optional<fs::path> vault = fs::path("/o/Mine");
  std::vector<std::string> messages;
  for (int i = 0; i < 5; ++i) {
    // Each result is fed back in as the next start. From Mine the first step wraps to Follow
    // Obsidian, and four more go once around, so the first and the fifth message are the same.
    auto change = next_vault(choices, vault, 1, fallback);
    vault = change.vault;
    messages.push_back(change.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Vault: follows Obsidian (Work)", "Vault: notes", "Vault: Work",
                                                "Vault: Mine", "Vault: follows Obsidian (Work)"}));
  // Backward from Follow Obsidian wraps to the last choice; 0 steps forward.
  EXPECT_EQ(next_vault(choices, std::nullopt, -1, fallback).vault, fs::path("/o/Mine"));
  EXPECT_EQ(next_vault(choices, std::nullopt, 0, fallback).vault, fs::path("/v/notes"));
  // With no vault to fall back on, the message leaves the brackets out.
  EXPECT_EQ(next_vault(choices, fs::path("/v/notes"), -1, std::nullopt).message, "Vault: follows Obsidian");
}

TEST(VaultChoices, AVaultConfiguredByHandIsKeptOnceTheRowStepsAwayFromIt) {
  const std::vector<fs::path> obsidian{"/v/Work", "/v/notes"};
  const std::optional<fs::path> none;
  // The arguments are Obsidian's vaults, the vault configured now and the one kept so far.
  // "/o/Mine" is not among Obsidian's, so it becomes the one to keep.
  EXPECT_EQ(hand_vault(obsidian, fs::path("/o/Mine"), none), fs::path("/o/Mine"));
  // Stepping to one of Obsidian's vaults, or to Follow Obsidian, keeps it.
  EXPECT_EQ(hand_vault(obsidian, fs::path("/v/./Work"), fs::path("/o/Mine")), fs::path("/o/Mine"));
  EXPECT_EQ(hand_vault(obsidian, none, fs::path("/o/Mine")), fs::path("/o/Mine"));
  // Another folder configured by hand takes its place.
  EXPECT_EQ(hand_vault(obsidian, fs::path("/o/Other"), fs::path("/o/Mine")), fs::path("/o/Other"));
  // Obsidian's own vaults are not remembered, since the row lists them anyway.
  EXPECT_EQ(hand_vault(obsidian, fs::path("/v/notes"), none), none);
}

// Direction 0 toggles; otherwise only the sign counts, above zero for on and below for off, so 5
// acts like 1. An empty result means that the switch already stands that way and there is nothing
// to change.
TEST(SettingsSwitch, DirectionOnlyChangesWhatDiffers) {
  EXPECT_EQ(switched(true, 0), false);
  EXPECT_EQ(switched(false, 0), true);
  EXPECT_EQ(switched(true, 1), std::nullopt);
  EXPECT_EQ(switched(false, -1), std::nullopt);
  EXPECT_EQ(switched(false, 5), true);
  EXPECT_EQ(switched(true, -2), false);
}

// Ctrl changes the default: a key without a meaning here is passed on with Ctrl and swallowed
// without it. So j moves down, Ctrl+J is passed on, and a plain comma does nothing while
// Ctrl+comma closes the page.
TEST(SettingsKeys, Map) {
  struct Case {
    guint key;
    bool ctrl;
    SettingsKey want;
  } cases[] = {
      {GDK_KEY_Escape, false, SettingsKey::Close},  {GDK_KEY_q, true, SettingsKey::Close},
      {GDK_KEY_comma, true, SettingsKey::Close},    {GDK_KEY_comma, false, SettingsKey::Swallow},
      {GDK_KEY_n, true, SettingsKey::Next},         {GDK_KEY_n, false, SettingsKey::Swallow},
      {GDK_KEY_p, true, SettingsKey::Previous},     {GDK_KEY_p, false, SettingsKey::Swallow},
      {GDK_KEY_j, false, SettingsKey::Next},        {GDK_KEY_Tab, false, SettingsKey::Next},
      {GDK_KEY_ISO_Left_Tab, false, SettingsKey::Previous},
      {GDK_KEY_Up, false, SettingsKey::Previous},   {GDK_KEY_KP_Enter, false, SettingsKey::Change},
      {GDK_KEY_space, false, SettingsKey::Change},  {GDK_KEY_h, false, SettingsKey::Back},
      {GDK_KEY_Right, false, SettingsKey::Forward}, {GDK_KEY_j, true, SettingsKey::PassOn},
      {GDK_KEY_s, true, SettingsKey::PassOn},       {GDK_KEY_x, false, SettingsKey::Swallow},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_key(c.key, c.ctrl), c.want) << gdk_keyval_name(c.key) << c.ctrl;
}

// Each test changes `facts` and asks for the rows again. The indexes used below are the rows'
// places on the page, so moving a row means changing them here too.
class SettingsRows : public ::testing::Test {
 protected:
  SettingsRows() {
    facts.home = fs::path("/home/ann");
    facts.faint = "#777777";
    facts.config_path = fs::path("/home/ann/.config/vesk/config.toml");
    facts.markdown_app = MarkdownApp::none();
  }
  // The rows are worked out anew on each call and returned by value. A copy held in a variable
  // does not follow later changes to `facts`.
  std::array<RowDisplay, SETTINGS_ROW_COUNT> rows() const { return settings_display(facts); }
  SettingsFacts facts;
};

// The steps build on each other: each adds a stronger source while the weaker ones stay set, so
// their order matters.
TEST_F(SettingsRows, VaultFollowsTheEnvironmentThenTheConfigurationThenObsidian) {
  facts.default_vault = fs::path("/home/ann/Obs");
  EXPECT_EQ(rows()[0].subtitle, "~/Obs");
  EXPECT_EQ(rows()[0].value_markup,
            "<span foreground=\"#777777\">\u2039</span>  Follow Obsidian  <span foreground=\"#777777\">\u203a</span>");
  EXPECT_TRUE(rows()[0].sensitive);

  facts.default_vault.reset();
  EXPECT_EQ(rows()[0].subtitle, "No Obsidian vault found");

  // The folder flag is still false here, hence the "Not found" text. The name is escaped in the
  // value, which is markup, while the subtitle below shows "&" and "<" as they are.
  facts.config.vault = fs::path("/srv/R&D <notes>");
  EXPECT_EQ(rows()[0].subtitle, "Not found, so vesk uses the vault Obsidian has open");
  EXPECT_NE(rows()[0].value_markup.find("  R&amp;D &lt;notes&gt;  "), std::string::npos);
  facts.configured_vault_is_folder = true;
  EXPECT_EQ(rows()[0].subtitle, "/srv/R&D <notes>");

  // The variable wins over the vault configured above, which is still set. The row is greyed out,
  // as a choice made in it would not take effect.
  facts.vault_env = fs::path("/home/ann/Env");
  EXPECT_EQ(rows()[0].subtitle, "VESK_VAULT is set, so vesk uses ~/Env");
  EXPECT_FALSE(rows()[0].sensitive);
}

TEST_F(SettingsRows, ConfigurationValues) {
  facts.config.text_size = 135;
  facts.config.hide_done = true;
  const auto r = rows();
  EXPECT_NE(r[1].value_markup.find("  135%  "), std::string::npos);
  EXPECT_TRUE(r[2].on);
  // Row 3 is a switch that nothing here turned on, which shows that hide_done reaches its own row
  // only.
  EXPECT_FALSE(r[3].on);
  EXPECT_EQ(r[7].subtitle, "~/.config/vesk/config.toml");
  facts.config_path.reset();
  EXPECT_EQ(rows()[7].subtitle, "");
}

TEST_F(SettingsRows, HyprlandRowsNeedTheLuaConfig) {
  // The first flag stands for hyprland.lua, the second for row 4 and the third for row 5. Without
  // the first, both rows are off and greyed out, whatever their own flags say.
  facts.hyprland = {false, true, true};  // stale module without hyprland.lua
  for (std::size_t i : {4u, 5u}) {
    EXPECT_FALSE(rows()[i].sensitive);
    EXPECT_FALSE(rows()[i].on);
    EXPECT_EQ(rows()[i].subtitle, "Needs Hyprland's Lua config, ~/.config/hypr/hyprland.lua");
  }
  facts.hyprland = {true, false, true};
  // A RowDisplay lists the subtitle, the value's markup, whether the switch is on and whether the
  // row can be used.
  EXPECT_EQ(rows()[4], (RowDisplay{"Opens the switcher from anywhere", "", false, true}));
  EXPECT_EQ(rows()[5], (RowDisplay{"Keeps vesk ready, so even the first open is instant", "", true, true}));
}

// While the answer is pending the row is blank and cannot be used. The recorded name is shown when
// vesk is the default, the current app's name when another one is.
TEST_F(SettingsRows, MarkdownRowByWhatOpensMarkdownFiles) {
  struct Case {
    MarkdownApp app;
    std::optional<std::string> recorded;
    RowDisplay want;
  } cases[] = {
      {MarkdownApp::pending(), std::nullopt, {"", "", false, false}},
      {MarkdownApp::none(), std::nullopt, {"Nothing opens them yet", "", false, true}},
      {MarkdownApp::known("vesk.desktop"), "Text Editor", {"Instead of Text Editor", "", true, true}},
      {MarkdownApp::known("vesk.desktop"), std::nullopt, {"Double-click a .md file to read it here", "", true, true}},
      {MarkdownApp::known("editor.desktop"), std::nullopt, {"Now they open in Text Editor", "", false, true}},
  };
  for (const auto& c : cases) {
    facts.markdown_app = c.app;
    // The name is set in every case, also where it must not appear, so the row has to go by the
    // app's state and not by whether a name is there.
    facts.markdown_app_name = "Text Editor";
    facts.recorded_default_name = c.recorded;
    EXPECT_EQ(rows()[6], c.want) << c.app.id;
  }
}

}  // namespace
}  // namespace vesk
