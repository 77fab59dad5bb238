/*
 * Tests the parts that setup is built on: running child programs, writing shipped files without
 * losing the user's edits, hooking a module into hyprland.lua, and switching the markdown default
 * and back. Where a real tool would be called, a script in DesktopHome's bin folder takes its
 * place and logs its arguments or keeps its state in a file, so a test can check both the returned
 * result and what was asked of the tool. Results are either ok() with a value or carry an error()
 * text. For the shipped files the value says whether something of the user's was kept.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/desktop.hpp"
#include "core/desktop_hyprland.hpp"
#include "core/desktop_mime.hpp"
#include "core/desktop_process.hpp"
#include "core/unicode.hpp"
#include "core/desktop_stand_ins.hpp"

namespace vesk {
namespace {

using test::DesktopHome;
using test::read_file;
using test::stand_in;
using test::write_file;
namespace fs = std::filesystem;

// --- child processes ---

TEST(RunProgram, CapturesOutputAndReportsTheExitStatus) {
  // A nonzero exit is a result, not an error: ok() holds, and `success` is false. The output has
  // no final line feed and comes back as printed.
  auto run = run_program({"sh", "-c", "printf 'a\\nb'; exit 3"}, ChildOutput::Capture);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->output, "a\nb");
  EXPECT_FALSE(run->success);

  run = run_program({"true"}, ChildOutput::Discard);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run->success);
}

TEST(RunProgram, FailureToStartIsAnError) {
  DesktopHome home;
  // The plain case: no folder on PATH has such a program.
  EXPECT_FALSE(run_program({"vesk-no-such-program"}, ChildOutput::Capture).ok());
  // Found on PATH, but exec fails: the error comes back instead of a status.
  test::write_file(home.bin() / "broken", "#!/nonexistent/interpreter\n");
  // The execute bit is needed for the file to count as a program at all; the failure then comes
  // from the missing interpreter named in its first line.
  fs::permissions(home.bin() / "broken", fs::perms::owner_all);
  EXPECT_FALSE(run_program({"broken"}, ChildOutput::Capture).ok());
}

TEST(RunProgram, ChildGetsNoDescriptorAboveTwo) {
  DesktopHome home;
  // $$ is the shell's own process id, so the script looks in its own descriptor table for number
  // 50.
  stand_in(home.bin(), "probe", "[ -e /proc/$$/fd/50 ] && echo open || echo closed\n");
  const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  // A descriptor made by dup2 doesn't have close-on-exec set, so 50 would reach the child unless
  // run_program closes it. The high number keeps clear of those the shell opens for itself.
  ASSERT_EQ(::dup2(fd, 50), 50);
  auto run = run_program({"probe"}, ChildOutput::Capture);
  ::close(50);
  ::close(fd);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->output, "closed\n");
}

TEST(RunProgram, ArgumentsAreNeverShellText) {
  DesktopHome home;
  stand_in(home.bin(), "echoargs", "for a; do printf '[%s]' \"$a\"; done\n");
  // The brackets show where each argument begins and ends. Through a shell, the first would split
  // in two, the second would run a command and the third would end the line.
  auto run = run_program({"echoargs", "a b", "$(touch pwned)", ";x"}, ChildOutput::Capture);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->output, "[a b][$(touch pwned)][;x]");
}

// --- shipped files ---

TEST(WriteIfChanged, WritesOnlyWhenNothingIsThere) {
  test::TempDir dir;
  const std::string shipped = "shipped\n";
  // `kept` is true when something other than the shipped text is in place and was left there. It
  // is false both after writing and when the same text was found. `after` is empty where the path
  // can't be read as a file, as with a dangling link or a folder.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool kept;
    std::optional<std::string> after;  // content read through the path afterwards
  } cases[] = {
      {"missing (folders created)", [](const fs::path&) {}, false, shipped},
      {"same text", [&](const fs::path& p) { write_file(p, shipped); }, false, shipped},
      {"edited", [](const fs::path& p) { write_file(p, "mine\n"); }, true, "mine\n"},
      {"not UTF-8", [](const fs::path& p) { write_file(p, "\xff\xfe"); }, true, "\xff\xfe"},
      {"dangling link",
       [](const fs::path& p) {
         // The parent folder has to be made by hand, since create_symlink doesn't create it.
         fs::create_directories(p.parent_path());
         fs::create_symlink("nowhere", p);
       },
       true, std::nullopt},
      {"link to a copy",
       [&](const fs::path& p) {
         // The link's target is relative and so resolves beside the link. The content matches the
         // shipped text, so this doesn't count as kept, although removal in setup treats such a
         // link as the user's.
         write_file(p.parent_path() / "real", shipped);
         fs::create_symlink("real", p);
       },
       false, shipped},
      {"folder in the way", [](const fs::path& p) { fs::create_directories(p); }, true, std::nullopt},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case gets its own numbered folder. The file sits two levels down, so in the first case
    // the missing folders must be created on the way.
    const fs::path path = dir / std::to_string(i++) / "sub" / "file";
    c.prepare(path);
    // Read after the preparation and before the write, so a link replaced by a regular file, or
    // the other way round, shows up below.
    const bool was_link = fs::is_symlink(path);
    const auto kept = write_if_changed(path, shipped);
    ASSERT_TRUE(kept.ok()) << c.name << ": " << kept.error();
    EXPECT_EQ(*kept, c.kept) << c.name;
    EXPECT_EQ(read_file_bytes(path), c.after) << c.name;
    EXPECT_EQ(fs::is_symlink(path), was_link) << c.name;
  }
  struct stat st {};
  // Folder 0 belongs to the "missing" case, the one where write_if_changed created the file itself
  // and so chose its mode.
  ASSERT_EQ(::stat((dir / "0/sub/file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(WriteIfChanged, SameTextIsNotRewritten) {
  test::TempDir dir;
  const fs::path path = dir / "f";
  ASSERT_TRUE(write_if_changed(path, "x").ok());
  const auto before = test::mtime_of(path);
  ::usleep(20000);
  ASSERT_TRUE(write_if_changed(path, "x").ok());
  // Equal contents would prove nothing here; only the unchanged time shows that the second call
  // didn't write.
  EXPECT_TRUE(test::same_time(before, test::mtime_of(path)));
}

TEST(WriteIfChanged, ReportsAnErrorWhenItCannotLook) {
  test::TempDir dir;
  write_file(dir / "file", "x");
  // The parent is a regular file, which is a different failure from a missing path. It must be
  // reported, not taken as a free place to write.
  EXPECT_FALSE(write_if_changed(dir / "file" / "below", "x").ok());
}

TEST(DesktopEntry, WrittenWholeAndTheCacheRefreshed) {
  DesktopHome home;
  stand_in(home.bin(), "update-desktop-database", "echo \"$@\" >> " + (home.tmp() / "log").string() + "\n");
  const fs::path package = home.tmp() / "pkg/vesk.desktop";
  const auto kept = install_desktop_entry(home.data(), package);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_FALSE(*kept);
  const std::string entry = read_file(home.data() / "applications/vesk.desktop");
  // Sixteen characters are the header with its line feed; it has to come first in a desktop entry.
  EXPECT_EQ(entry.substr(0, 16), "[Desktop Entry]\n");
  EXPECT_NE(entry.find("\nExec=vesk %F\n"), std::string::npos);
  // Desktops use this key to match a window to its entry, so it must equal the id the program's
  // windows carry.
  EXPECT_NE(entry.find("\nStartupWMClass=" + std::string(APP_ID) + "\n"), std::string::npos);
  EXPECT_EQ(entry.find("\n\n"), std::string::npos);
  EXPECT_EQ(entry.back(), '\n');
  // Exactly one call, with the folder as its argument and not the file.
  EXPECT_EQ(read_file(home.tmp() / "log"), (home.data() / "applications").string() + "\n");

  // The package's own entry makes ours unnecessary.
  fs::remove(home.data() / "applications/vesk.desktop");
  write_file(package, "[Desktop Entry]\n");
  ASSERT_TRUE(install_desktop_entry(home.data(), package).ok());
  // An entry from the package is enough: the call succeeds and doesn't put the removed file back.
  EXPECT_FALSE(fs::exists(home.data() / "applications/vesk.desktop"));
}

TEST(DesktopEntry, MissingCacheToolIsSkipped) {
  DesktopHome home;
  // Narrows PATH to the empty bin folder, so even a tool installed on the machine can't be found.
  // The cache is an extra, and its absence must not undo or fail the install.
  test::ScopedEnv path("PATH", home.bin().string());
  const auto kept = install_desktop_entry(home.data(), home.tmp() / "none");
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(fs::exists(home.data() / "applications/vesk.desktop"));
}

// --- Hyprland ---

TEST(Hyprland, ModuleHasNineLinesAndSwitchedOffLinesAreCommented) {
  const std::string on = hyprland_module_text(true, true);
  // The sizes catch an accidental edit to these texts. The old comment matters most: it must stay
  // as it was to be recognised in a hyprland.lua that already has it.
  EXPECT_EQ(on.size(), 362u);
  EXPECT_EQ(std::count(on.begin(), on.end(), '\n'), 9);
  EXPECT_EQ(HYPR_BIND_LINE.size(), 36u);
  EXPECT_EQ(HYPR_LAUNCH_LINE.size(), 35u);
  EXPECT_EQ(HYPR_COMMENT.size(), 58u);
  EXPECT_EQ(HYPR_OLD_COMMENT.size(), 75u);

  const std::string off = hyprland_module_text(false, true);
  // A line that is switched off stays in the module behind "-- ", so the line count is nine either
  // way, and has_line, which compares whole lines, no longer finds it.
  EXPECT_NE(off.find("\n-- " + std::string(HYPR_BIND_LINE) + "\n"), std::string::npos);
  EXPECT_FALSE(has_line(off, HYPR_BIND_LINE));
  EXPECT_TRUE(has_line(off, HYPR_LAUNCH_LINE));
  EXPECT_EQ(std::count(off.begin(), off.end(), '\n'), 9);
}

TEST(Hyprland, HasLineComparesTrimmedLines) {
  // Spaces and the carriage return are trimmed from both ends before comparing. A last line
  // without a line feed counts as well, but a comment mark in front makes it a different line.
  EXPECT_TRUE(has_line("a\n  require(\"hypr.vesk\")\r\nb", HYPR_REQUIRE_LINE));
  EXPECT_TRUE(has_line("require(\"hypr.vesk\")", HYPR_REQUIRE_LINE));
  EXPECT_FALSE(has_line("-- require(\"hypr.vesk\")\n", HYPR_REQUIRE_LINE));
  EXPECT_FALSE(has_line("", HYPR_REQUIRE_LINE));
}

TEST(Hyprland, InstallAppendsTheRequireOnceAndReportsStatus) {
  test::TempDir config;
  const fs::path lua = config / "hypr/hyprland.lua";
  // There is no line feed at the end, so the install has to finish this line before adding its own
  // block.
  write_file(lua, "x = 1");
  ASSERT_TRUE(install_hyprland(config.path(), false, true).ok());
  EXPECT_EQ(read_file(lua), "x = 1\n\n" + std::string(HYPR_COMMENT) + "\n" + std::string(HYPR_REQUIRE_LINE) + "\n");
  EXPECT_EQ(read_file(config / "hypr/vesk.lua"), hyprland_module_text(false, true));

  auto status = hyprland_status(config.path());
  EXPECT_TRUE(status.lua_config_present);
  // The bind line is in the module, but commented out, and the status reports it as off.
  EXPECT_FALSE(status.bind_enabled);
  EXPECT_TRUE(status.launch_enabled);

  const auto before = test::mtime_of(lua);
  ::usleep(20000);
  ASSERT_TRUE(install_hyprland(config.path(), true, true).ok());
  // The require line is already there, so switching the bind on rewrites the module and leaves the
  // user's file alone.
  EXPECT_TRUE(test::same_time(before, test::mtime_of(lua)));
  status = hyprland_status(config.path());
  EXPECT_TRUE(status.bind_enabled);
  EXPECT_TRUE(status.launch_enabled);
}

TEST(Hyprland, AppendsTheRequireBlockAfterAnyText) {
  // The block starts with a blank line to set it off from the user's text.
  const std::string tail = "\n" + std::string(HYPR_COMMENT) + "\n" + std::string(HYPR_REQUIRE_LINE) + "\n";
  // "a" and "a\n" end up the same, because a missing line feed is added first. Empty text gets one
  // too and so begins with two. In the last case the require is active, so nothing is appended and
  // just the old comment above it is replaced.
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "\n" + tail},
      {"a\n", "a\n" + tail},
      {"a", "a\n" + tail},
      // Commented out is not there: a second, active line is added.
      {"-- require(\"hypr.vesk\")\n", "-- require(\"hypr.vesk\")\n" + tail},
      // The older comment is replaced even when the require line is present.
      {std::string(HYPR_OLD_COMMENT) + "\nrequire(\"hypr.vesk\")\n",
       std::string(HYPR_COMMENT) + "\nrequire(\"hypr.vesk\")\n"},
  };
  for (const auto& c : cases) {
    test::TempDir config;
    write_file(config / "hypr/hyprland.lua", c.before);
    ASSERT_TRUE(install_hyprland(config.path(), true, true).ok());
    EXPECT_EQ(read_file(config / "hypr/hyprland.lua"), c.after) << c.before;
  }
}

TEST(Hyprland, WithoutHyprlandLuaNothingIsWritten) {
  test::TempDir config;
  const auto done = install_hyprland(config.path(), true, true);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "no ~/.config/hypr/hyprland.lua (Omarchy's Hyprland config)");
  // The check for hyprland.lua comes before any writing, so a refused install leaves no module
  // behind.
  EXPECT_FALSE(fs::exists(config / "hypr/vesk.lua"));
  EXPECT_FALSE(hyprland_status(config.path()).lua_config_present);
}

TEST(Hyprland, ModuleCountsOnlyWhenRequired) {
  test::TempDir config;
  write_file(config / "hypr/hyprland.lua", "-- require(\"hypr.vesk\")\n");
  // Both lines are active in the module, but the require is commented out and Hyprland wouldn't
  // load it, so both are reported as off.
  write_file(config / "hypr/vesk.lua", hyprland_module_text(true, true));
  const auto status = hyprland_status(config.path());
  EXPECT_TRUE(status.lua_config_present);
  EXPECT_FALSE(status.bind_enabled);
  EXPECT_FALSE(status.launch_enabled);
}

TEST(Hyprland, ReloadRunsOnlyInsideHyprland) {
  DesktopHome home;
  const fs::path log = home.tmp() / "log";
  // The extra output shows whether the child's text leaks into the program's own.
  stand_in(home.bin(), "hyprctl", "echo \"$@\" >> " + log.string() + "\necho noise\n");
  {
    test::ScopedEnv sig("HYPRLAND_INSTANCE_SIGNATURE", std::nullopt);
    hyprctl_reload();
    EXPECT_FALSE(fs::exists(log));
  }
  // Set but empty still counts as running inside Hyprland; just a missing variable prevents the
  // call.
  test::ScopedEnv sig("HYPRLAND_INSTANCE_SIGNATURE", "");
  // googletest captures at the descriptor level, so text that a child wrote to an inherited stdout
  // would be caught too.
  testing::internal::CaptureStdout();
  hyprctl_reload();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read_file(log), "reload config-only\n");
}

// --- Markdown default ---

// A stand-in xdg-mime that keeps the default in a file and logs its calls.
class MarkdownDefault : public testing::Test {
 protected:
  void SetUp() override {
    // The call is logged before anything else, so a failing one still appears in the log. Unlike a
    // query, a change needs the type: "current" is written for text/markdown alone, and the call
    // for the other type is seen only in the log.
    stand_in(home.bin(), "xdg-mime",
             "echo \"$@\" >> " + log().string() + "\n"
             "case \"$1\" in\n"
             "  query) cat " + current().string() + " 2>/dev/null ;;\n"
             "  default) [ -e " + fail().string() + " ] && exit 4\n"
             "           [ \"$3\" = text/markdown ] && echo \"$2\" > " + current().string() + " ;;\n"
             "esac\n"
             "exit 0\n");
    stand_in(home.bin(), "update-desktop-database", "exit 0\n");
  }
  fs::path log() const { return home.tmp() / "xdg-mime.log"; }
  fs::path current() const { return home.tmp() / "current"; }
  fs::path fail() const { return home.tmp() / "fail"; }
  fs::path record() const { return home.state() / "vesk/markdown-default"; }
  // No log yet means no call was made, which is returned as empty text so that tests can compare
  // it directly.
  std::string calls() const { return fs::exists(log()) ? read_file(log()) : ""; }
  // `restore` false makes vesk the default and true gives the earlier app back. The package path
  // names a file that doesn't exist, so the app entry is installed as well.
  MarkdownDefaultRequest request(bool restore) const {
    return {XdgDirs{home.config(), home.data(), home.state()}, restore, home.tmp() / "no-package"};
  }

  DesktopHome home;
};

TEST_F(MarkdownDefault, QueryTrimsAndTreatsEmptyAsNone) {
  write_file(current(), "  editor.desktop \n");
  EXPECT_EQ(xdg_mime_query_default(), "editor.desktop");
  write_file(current(), "\n");
  EXPECT_EQ(xdg_mime_query_default(), std::nullopt);
  // The scripts are in bin below this folder, so xdg-mime can't be found. That gives no default,
  // the same as an empty answer.
  test::ScopedEnv path("PATH", home.tmp().string());
  EXPECT_EQ(xdg_mime_query_default(), std::nullopt);
}

TEST_F(MarkdownDefault, InstallRecordsTheEarlierAppOnce) {
  write_file(current(), "editor.desktop\n");
  auto done = switch_markdown_default(request(false));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, "markdown files open in vesk");
  EXPECT_EQ(read_file(record()), "editor.desktop");
  // The query must come before the changes, or the earlier app would already be gone when it is
  // recorded. Both markdown types are then switched.
  EXPECT_EQ(calls(),
            "query default text/markdown\n"
            "default vesk.desktop text/markdown\n"
            "default vesk.desktop text/x-markdown\n");
  EXPECT_TRUE(fs::exists(home.data() / "applications/vesk.desktop"));

  // Already the default: the record of the earlier app stays.
  ASSERT_TRUE(switch_markdown_default(request(false)).ok());
  // By now the query answers vesk.desktop. Recording that would overwrite the app to go back to,
  // and a later restore would have nothing to return.
  EXPECT_EQ(read_file(record()), "editor.desktop");
}

TEST_F(MarkdownDefault, FailingXdgMimeStopsAfterTheFirstCall) {
  write_file(fail(), "");
  auto done = switch_markdown_default(request(false));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "xdg-mime couldn't change the default");
  // The call for the second type isn't tried once the first has failed.
  EXPECT_EQ(calls(), "query default text/markdown\ndefault vesk.desktop text/markdown\n");
  EXPECT_TRUE(fs::exists(home.data() / "applications/vesk.desktop"));  // earlier steps stay done
}

TEST_F(MarkdownDefault, RestoreGivesTheDefaultBackByName) {
  write_file(record(), "editor.desktop\n");
  // The translated Name[de] is passed over, the first plain Name is used with its spaces trimmed,
  // and the later one is ignored.
  write_file(home.data() / "applications/editor.desktop",
             "[Desktop Entry]\nName[de]=Editor\nName= Text Editor \nName=Second\n");
  auto done = switch_markdown_default(request(true));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, "markdown files open in Text Editor again");
  // The line feed in the record is trimmed before use. Nothing is queried, since the record alone
  // says which app to go back to.
  EXPECT_EQ(calls(), "default editor.desktop text/markdown\ndefault editor.desktop text/x-markdown\n");
  // The record goes once the default is given back; the next test shows that it stays when
  // xdg-mime fails, so the restore can be tried again.
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(MarkdownDefault, RestoreRefusalsChangeNothing) {
  auto done = switch_markdown_default(request(true));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(),
            "no earlier app recorded; pick one with  xdg-mime default <app>.desktop text/markdown");

  // The recorded text is passed to xdg-mime and used to find an entry, so it must be a bare file
  // name with no folders in it.
  write_file(record(), "../../../tmp/evil.desktop");
  done = switch_markdown_default(request(true));
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().find("isn't a desktop file id"), std::string::npos);
  // Covers both refusals above: neither got as far as calling xdg-mime.
  EXPECT_EQ(calls(), "");

  // A valid record this time, so the error has to come from the tool and not from the check on the
  // record.
  write_file(record(), "editor.desktop");
  write_file(fail(), "");
  done = switch_markdown_default(request(true));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "xdg-mime couldn't change the default");
  EXPECT_EQ(read_file(record()), "editor.desktop");
}

TEST(DesktopAppName, SearchesDataThenXdgDataDirs) {
  test::TempDir dir;
  const fs::path data = dir / "data", first = dir / "first", second = dir / "second";
  write_file(second / "applications/a.desktop", "[Desktop Entry]\nName=From second\n");
  // This entry has no Name. The search still stops at it, so the one in `second` isn't used and
  // the name falls back to the id without its ending.
  write_file(first / "applications/b.desktop", "[Desktop Entry]\nNoName=x\n");
  write_file(second / "applications/b.desktop", "Name=Never read\n");
  write_file(data / "applications/c.desktop", "Name=Mine\n");
  write_file(second / "applications/c.desktop", "Name=Theirs\n");
  // The leading and the doubled colon leave empty entries in the list, which must not disturb the
  // search through the two real folders.
  test::ScopedEnv dirs("XDG_DATA_DIRS", ":" + first.string() + "::" + second.string());
  EXPECT_EQ(desktop_app_name(data, "a.desktop"), "From second");
  EXPECT_EQ(desktop_app_name(data, "b.desktop"), "b");  // the first file found decides
  // The user's data folder is searched before those in the variable, so a local entry overrides a
  // shared one.
  EXPECT_EQ(desktop_app_name(data, "c.desktop"), "Mine");
  // With no entry found, the id itself serves as the name, and a repeated ".desktop" is stripped
  // completely.
  EXPECT_EQ(desktop_app_name(data, "gone.desktop.desktop"), "gone");
  // An id with folders in it finds no entry either, so its own text comes back without the ending.
  EXPECT_EQ(desktop_app_name(data, "../first/applications/c.desktop"), "../first/applications/c");
  EXPECT_EQ(read_application_entry(data, "../data/applications/c.desktop"), std::nullopt);
}

}  // namespace
}  // namespace vesk
