/*
 * Checks how date patterns, template placeholders, new note paths, the template list and the daily
 * note come out, against a temporary vault and a clock that stands still. Settings are JSON files
 * under .obsidian which a test rewrites between calls, so an expectation depends on the file
 * written last before it. The daily note finds its vault through VESK_VAULT, while new_note_path
 * and list_templates take the vault as an argument. The calls that touch the vault give a value or
 * an error text, and the tests look at both.
 */
#include <gtest/gtest.h>

#include "app/vault/dates.hpp"
#include "app/vault/templates.hpp"
#include "core/obsidian.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Tuesday 5 March 2024, 14:07:09 local time, for the scope.
class FixedClock {
 public:
  // set_date_clock hands back the clock it replaces. The destructor puts that one back, so a test
  // that leaves early at an ASSERT does not pass its fixed time on to the next.
  FixedClock() : old_(set_date_clock([] { return g_date_time_new_local(2024, 3, 5, 14, 7, 9); })) {}
  ~FixedClock() { set_date_clock(old_); }

 private:
  DateClock old_;
};

// A run of letters is read as the longest token first, so YYYYY is YYYY and a Y left over. A
// single D, M, H, m or a is no token and stays, and square brackets are copied along with what
// they hold.
TEST(MomentDate, TranslatesTokensAndKeepsTheRest) {
  FixedClock clock;
  struct Case {
    std::string_view pattern, expected;
  } cases[] = {
      {"YYYY-MM-DD", "2024-03-05"},
      {"dddd, D MMMM YYYY", "Tuesday, D March 2024"},
      {"YYYY-[W]ww", "2024-[W]10"},
      {"YY MMM ddd hh:mm:ss A HH", "24 Mar Tue 02:07:09 PM 14"},
      {"100% M H m a", "100% M H m a"},
      {"YYYYY", "2024Y"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_moment_date(c.pattern), c.expected) << c.pattern;
  // A percent sign starts a conversion in GLib's date formats, so one in the pattern is doubled.
  // Passed on as it stands, %Y would print the year.
  EXPECT_EQ(moment_to_glib_format("%Y"), "%%Y");
}

// Names are matched by case, with the spaces around name and format dropped. A format that is
// present but empty gives nothing, while a missing one gives the default. Unknown or unclosed
// placeholders stay as typed, and a stray {{ does not swallow the placeholder after it.
TEST(ExpandTemplate, FillsKnownPlaceholders) {
  FixedClock clock;
  struct Case {
    std::string_view text, expected;
  } cases[] = {
      {"# {{title}}\nCreated {{date:YYYY-MM-DD}} {{time}}\n{{unknown}}",
       "# Plan\nCreated 2024-03-05 14:07\n{{unknown}}"},
      {"[{{date:}}] {{ date }} {{Date}} {{ time : HH }}", "[] 2024-03-05 {{Date}} 14"},
      {"{{title:ignored}}|{{date:dddd}}", "Plan|Tuesday"},
      {"open {{date", "open {{date"},
      {"a }} b {{ {{title}}", "a }} b {{ {{title}}"},
      {"{{title}}{{title}}", "PlanPlan"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_template(c.text, "Plan"), c.expected) << c.text;
}

TEST(NewNotePath, FollowsTheVaultsNewFileLocation) {
  TempDir vault;
  const fs::path v = vault.path();
  // Folds the error into the string, so a refused title shows its reason in the failed comparison.
  const auto path = [&](std::string_view title, std::optional<fs::path> current = {}) {
    auto r = new_note_path(v, title, current);
    return r ? r->string() : "error: " + r.error();
  };
  // The colon and the question mark each become one dash, and the space between the words stays.
  EXPECT_EQ(path("a: b?"), (v / "a- b-.md").string());
  // The outer spaces go first, then both endings, and a single .md is added back.
  EXPECT_EQ(path(" Plan.md.md "), (v / "Plan.md").string());
  EXPECT_EQ(path("x\"*<>\\|"), (v / "x------.md").string());
  EXPECT_EQ(path(""), (v / ".md").string());
  EXPECT_EQ(path("Projects/Plan"), (v / "Projects/Plan.md").string());

  write_file(vault / ".obsidian/app.json", R"({"newFileLocation":"current"})");
  EXPECT_EQ(path("Idea", v / "Work/Today.md"), (v / "Work/Idea.md").string());
  // A current note outside the vault gives no folder to use, so the new note goes to the vault's
  // root.
  EXPECT_EQ(path("Idea", "/elsewhere/Today.md"), (v / "Idea.md").string());
  EXPECT_EQ(path("Idea"), (v / "Idea.md").string());
  // A title that names a folder counts from the vault's root, even when the setting says
  // "current".
  EXPECT_EQ(path("Projects/Plan", v / "Work/Today.md"), (v / "Projects/Plan.md").string());

  write_file(vault / ".obsidian/app.json", R"({"newFileLocation":"folder","newFileFolderPath":"Inbox"})");
  EXPECT_EQ(path("Idea"), (v / "Inbox/Idea.md").string());
  write_file(vault / ".obsidian/app.json", R"({"newFileLocation":"folder"})");
  EXPECT_EQ(path("Idea"), (v / "Idea.md").string());
  write_file(vault / ".obsidian/app.json", R"({"newFileLocation":"folder","newFileFolderPath":"/"})");
  EXPECT_EQ(path("Idea"), (v / "Idea.md").string());
}

// The vault reached through a link, and the current note as a window holds
// it, links resolved: "current" still puts the new note beside it.
TEST(NewNotePath, CurrentFolderOfALinkedVault) {
  TempDir dir;
  // The temporary directory may itself be reached through a link. Resolving it first keeps the
  // expected path comparable with the result.
  const fs::path real = fs::canonical(dir.path()) / "real";
  write_file(real / ".obsidian/app.json", R"({"newFileLocation":"current"})");
  write_file(real / "Sub/y.md", "y\n");
  fs::create_symlink(real, dir / "Notes");
  // Names the link and not the real folder, so the vault and the current note spell the same place
  // differently.
  ScopedEnv env("VESK_VAULT", (dir / "Notes").string());
  const auto vault = vault_path();
  ASSERT_TRUE(vault);
  EXPECT_EQ(*new_note_path(*vault, "Idea", real / "Sub/y.md"), real / "Sub/Idea.md");
}

TEST(NewNotePath, LinkTitlesAndSettingsNeverLeaveTheVaultTypedTitlesAreTheUsersOwn) {
  TempDir vault;
  for (const char* title : {"../Idea", "a/../../Idea", "/etc/Idea"}) {
    // Left out, the last argument is as strict as TitleFrom::Link.
    EXPECT_FALSE(new_note_path(vault.path(), title, std::nullopt).ok()) << title;
    EXPECT_FALSE(new_note_path(vault.path(), title, std::nullopt, TitleFrom::Link).ok()) << title;
  }
  const auto typed = [&](std::string_view title) {
    auto r = new_note_path(vault.path(), title, std::nullopt, TitleFrom::Typed);
    return r ? r->string() : "error: " + r.error();
  };
  // The dots are kept in the result and not folded away.
  EXPECT_EQ(typed("../Idea"), (vault / "../Idea.md").string());
  EXPECT_EQ(typed("a/../../Idea"), (vault / "a/../../Idea.md").string());
  EXPECT_EQ(typed("/elsewhere/Idea"), "/elsewhere/Idea.md");
  // A typed title may leave the vault, but the folder from app.json may not, so TitleFrom::Typed
  // is refused here as well. The error repeats the folder as the settings spell it.
  for (const char* folder : {"../out", "/etc", "a/../.."}) {
    write_file(vault / ".obsidian/app.json",
               std::string(R"({"newFileLocation":"folder","newFileFolderPath":")") + folder + "\"}");
    const auto r = new_note_path(vault.path(), "Idea", std::nullopt);
    ASSERT_FALSE(r.ok()) << folder;
    EXPECT_FALSE(new_note_path(vault.path(), "Idea", std::nullopt, TitleFrom::Typed).ok()) << folder;
    EXPECT_EQ(r.error(), std::string("app.json names a folder outside the vault: ") + folder);
  }
}

TEST(ListTemplates, ListsTheConfiguredFolderByLowerCaseName) {
  TempDir vault;
  // Without a templates.json the list is empty, which is not an error.
  EXPECT_TRUE(list_templates(vault.path())->empty());
  for (const char* name : {"Templates/b.md", "Templates/A.md", "Templates/c/Sub.md",
                           "Templates/.hidden.md", "Templates/x.txt", "Other.md"})
    write_file(vault / name, "x");
  write_file(vault / ".obsidian/templates.json", R"({"folder": "/Templates/"})");
  const auto templates = list_templates(vault.path());
  ASSERT_TRUE(templates.ok());
  EXPECT_EQ(*templates, (std::vector<TemplateEntry>{{"A", vault / "Templates/A.md"},
                                                    {"b", vault / "Templates/b.md"},
                                                    {"c/Sub", vault / "Templates/c/Sub.md"}}));

  // An empty folder does not stand for the whole vault, or Other.md would be listed.
  write_file(vault / ".obsidian/templates.json", R"({"folder": ""})");
  EXPECT_TRUE(list_templates(vault.path())->empty());
  write_file(vault / ".obsidian/templates.json", R"({"folder": "../.."})");
  EXPECT_FALSE(list_templates(vault.path()).ok());
}

class DailyNote : public ::testing::Test {
 protected:
  void settings(std::string_view json) { write_file(vault / ".obsidian/daily-notes.json", json); }
  TempDir vault;
  // Members are built in the order they are declared, and this one reads vault, so it has to stay
  // below it.
  ScopedEnv env{"VESK_VAULT", vault.path().string()};
  FixedClock clock;
};

TEST_F(DailyNote, CreatesTodaysNoteFromItsTemplateOnce) {
  settings(R"({"format":"YYYY/MM-DD","folder":"Journal/Daily","template":"Templates/Day.md"})");
  write_file(vault / "Templates/Day.md", "# {{title}}\n{{date:dddd}}\n");
  const auto path = ensure_daily_note();
  ASSERT_TRUE(path.ok()) << path.error();
  // The slash in the format makes a folder of the year, while {{title}} gets the whole formatted
  // name, 2024/03-05.
  EXPECT_EQ(*path, vault / "Journal/Daily/2024/03-05.md");
  EXPECT_EQ(read_file(*path), "# 2024/03-05\nTuesday\n");

  // The second call finds the file and returns its path without filling in the template again.
  write_file(*path, "my notes");
  EXPECT_EQ(ensure_daily_note().value(), *path);
  EXPECT_EQ(read_file(*path), "my notes");
}

TEST_F(DailyNote, DefaultsAndAMissingTemplate) {
  auto path = ensure_daily_note();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, vault / "2024-03-05.md");
  EXPECT_EQ(read_file(*path), "");

  // Malformed or truncated settings give the defaults.
  for (const char* json : {R"({"format":"YYYY)", R"({"folder":)", "{\"folder\":\"X\xFF\"}"}) {
    // An existing note is left as it is, so it has to go before the next settings can create one.
    fs::remove(*path);
    settings(json);
    path = ensure_daily_note();
    ASSERT_TRUE(path.ok()) << json;
    EXPECT_EQ(*path, vault / "2024-03-05.md") << json;
  }

  fs::remove(*path);
  settings(R"({"template":"Templates/Gone"})");
  path = ensure_daily_note();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(read_file(*path), "");
}

TEST_F(DailyNote, NeverWritesThroughAnExistingName) {
  // A dangling link where today's note goes: creating it would write outside the vault.
  TempDir outside;
  fs::create_symlink(outside / "target.md", vault / "2024-03-05.md");
  const auto path = ensure_daily_note();
  // The link's own name counts as today's note, so the call succeeds although nothing lies behind
  // it.
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, vault / "2024-03-05.md");
  EXPECT_FALSE(fs::exists(outside / "target.md"));
}

TEST_F(DailyNote, Failures) {
  // A file stands where the folder's parent should be, so making Daily/Sub fails with the system's
  // own message.
  write_file(vault / "Daily", "a file, not a folder");
  settings(R"({"folder":"Daily/Sub"})");
  auto r = ensure_daily_note();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory");

  // Folder, template and format are each held to the vault. Brackets stay in a formatted date, so
  // the last one gives [../../]2024, which still has a .. between its slashes.
  for (const char* json : {R"({"folder":"../out"})", R"({"folder":"/tmp"})",
                           R"({"template":"/etc/hostname"})", R"({"template":"../../x"})",
                           R"({"format":"[../../]YYYY"})"}) {
    settings(json);
    EXPECT_FALSE(ensure_daily_note().ok()) << json;
  }
  EXPECT_FALSE(fs::exists(vault.path().parent_path() / "out"));

  ScopedEnv no_vault("VESK_VAULT", std::nullopt);
  r = ensure_daily_note();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No vault found");
}

}  // namespace
}  // namespace vesk
