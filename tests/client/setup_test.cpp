/*
 * Runs run_setup in process against a throwaway home, with small scripts first on PATH in place of
 * xdg-mime, update-desktop-database and hyprctl, and checks the exit status, the printed text and
 * the files left behind. A test prepares some files, calls the fixture's run() with no step,
 * "default" or "remove", and reads the tree back; several then run a further step on what the
 * first one left. The scripts and the tests talk through plain files in the temporary folder:
 * "current" holds the markdown default, "fail" makes changing it fail, and "hyprctl.log" collects
 * the hyprctl calls. The last test starts the built program through the shell instead.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "client/setup.hpp"
#include "client/setup_texts.hpp"
#include "core/desktop_hyprland.hpp"
#include "core/desktop_stand_ins.hpp"

namespace vesk {
namespace {

using test::read_file;
using test::stand_in;
using test::write_file;
namespace fs = std::filesystem;

// The whole output of a successful install with hyprland.lua present. It is compared exactly, so
// the wording, the spacing and the order of the steps are all fixed here.
const std::string INSTALL_LINES =
    "  super n opens vesk; the service starts at login  (~/.config/hypr/vesk.lua)\n"
    "  app entry  (~/.local/share/applications/vesk.desktop)\n"
    "  theme template: Omarchy renders it on each theme switch  (~/.config/omarchy/themed/vesk.css.tpl)\n"
    "  tab completion for vesk and vq  (new shells)\n";
// Printed in full even when edited files were kept or nothing was left to remove, so it doesn't
// tell which files went; the tests check those on disk.
const std::string REMOVED = "  removed super n, the login service, the app entry, the theme template and completion\n";

struct Outcome {
  int status;
  std::string out, err;
};

class Setup : public testing::Test {
 protected:
  void SetUp() override {
    // The file paths are pasted into the script when it is written. A query with no "current" file
    // prints nothing and still exits 0. A change overwrites "current" whatever MIME type is
    // passed, unless "fail" exists, which gives exit status 4.
    stand_in(home.bin(), "xdg-mime",
             "case \"$1\" in\n"
             "  query) cat " + (home.tmp() / "current").string() + " 2>/dev/null ;;\n"
             "  default) [ -e " + (home.tmp() / "fail").string() + " ] && exit 4\n"
             "           echo \"$2\" > " + (home.tmp() / "current").string() + " ;;\n"
             "esac\n"
             "exit 0\n");
    stand_in(home.bin(), "update-desktop-database", "exit 0\n");
    // Appends one line for a call, so a repeated reload shows up as a second line, and no call
    // leaves no log at all.
    stand_in(home.bin(), "hyprctl", "echo \"$@\" >> " + (home.tmp() / "hyprctl.log").string() + "\n");
  }

  // Collects both streams in memory. open_memstream sets the pointer and size reliably only after
  // a flush or close, so the files are closed before the text is copied, and the buffers, which
  // belong to the caller, are freed last.
  Outcome run(std::optional<std::string> step) {
    char *out = nullptr, *err = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE* out_file = open_memstream(&out, &out_size);
    std::FILE* err_file = open_memstream(&err, &err_size);
    Outcome o{run_setup(step, out_file, err_file, package), "", ""};
    std::fclose(out_file);
    std::fclose(err_file);
    o.out.assign(out, out_size);
    o.err.assign(err, err_size);
    std::free(out);
    std::free(err);
    return o;
  }

  fs::path lua() const { return home.config() / "hypr/hyprland.lua"; }
  fs::path entry() const { return home.data() / "applications/vesk.desktop"; }
  fs::path theme() const { return home.config() / "omarchy/themed/vesk.css.tpl"; }
  fs::path completion(const char* name) const { return home.data() / "bash-completion/completions" / name; }
  // The four files that are installed whether or not Hyprland's config exists. The lines in
  // hyprland.lua and its vesk.lua module are checked separately.
  std::vector<fs::path> shipped() const { return {entry(), theme(), completion("vesk"), completion("vq")}; }

  // Declared before `package`, which builds its paths from it. It also redirects HOME and PATH for
  // the whole process before SetUp writes the scripts.
  test::DesktopHome home;
  // Neither file exists until a test writes it, so a package really installed on the machine can't
  // change which steps run.
  PackagePaths package{home.tmp() / "pkg/applications/vesk.desktop", home.tmp() / "pkg/completions/vesk"};
};

TEST_F(Setup, InstallsEverythingAndASecondRunChangesNothing) {
  write_file(lua(), "monitor = auto\n");
  // The reload through hyprctl depends on this variable being set; without it the log read below
  // would not exist.
  test::ScopedEnv hypr("HYPRLAND_INSTANCE_SIGNATURE", "sig");
  auto o = run(std::nullopt);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, INSTALL_LINES);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(read_file(home.config() / "hypr/vesk.lua"), hyprland_module_text(true, true));
  EXPECT_EQ(read_file(lua()), "monitor = auto\n\n-- vesk: super n, and its service at login (vesk --setup).\n"
                              "require(\"hypr.vesk\")\n");
  EXPECT_EQ(read_file(entry()), desktop_entry_text());
  EXPECT_EQ(read_file(theme()), theme_template_text());
  EXPECT_EQ(read_file(completion("vesk")), completion_script_text());
  EXPECT_EQ(read_file(completion("vq")), completion_script_text());
  // vq gets a regular file of its own with the same text, not a link to the one for vesk.
  EXPECT_FALSE(fs::is_symlink(completion("vq")));
  struct stat st {};
  ASSERT_EQ(::stat(entry().c_str(), &st), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so a stray one of those
  // fails the test too.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // Read before the second run, so it shows exactly one reload for the first.
  EXPECT_EQ(read_file(home.tmp() / "hyprctl.log"), "reload config-only\n");

  std::vector<struct timespec> before;
  auto files = shipped();
  files.push_back(lua());
  // Taken after the first run. The 20 ms pause that follows lets a rewrite with identical text
  // show as a later time, which comparing contents would miss.
  for (const auto& f : files) before.push_back(test::mtime_of(f));
  ::usleep(20000);
  o = run(std::nullopt);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, INSTALL_LINES);  // identical content is not "kept yours"
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(test::same_time(before[i], test::mtime_of(files[i]))) << files[i];
}

TEST_F(Setup, WithoutHyprlandLuaTheRestStillInstalls) {
  auto o = run(std::nullopt);
  EXPECT_EQ(o.status, 0);
  // Cuts out the first line with its line feed: find gives the index of the feed, and adding one
  // makes it a length. Skipping this step is no failure, so the status stays 0.
  EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1),
            "  skipped super n: no ~/.config/hypr/hyprland.lua (Hyprland's Lua config)\n");
  // Not even the empty folder may be created for a desktop that isn't there.
  EXPECT_FALSE(fs::exists(home.config() / "hypr"));
  for (const auto& f : shipped()) EXPECT_TRUE(fs::exists(f)) << f;
}

TEST_F(Setup, PackageFilesMakeTheirStepsStandAside) {
  write_file(package.desktop_entry, "[Desktop Entry]\n");
  write_file(package.completion, "complete -F _x vesk\n");
  auto o = run(std::nullopt);
  EXPECT_EQ(o.status, 0);
  // The leading line feed ties the match to the start of a line, so the text can't match in the
  // middle of another message.
  EXPECT_NE(o.out.find("\n  app entry: installed by the package\n"), std::string::npos);
  EXPECT_NE(o.out.find("\n  tab completion: installed by the package\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(entry()));
  // Checking the top folder covers both scripts at once, and shows that no empty folders were made
  // for them.
  EXPECT_FALSE(fs::exists(home.data() / "bash-completion"));
}

TEST_F(Setup, EditedFilesAreKeptAndSurviveRemoval) {
  write_file(lua(), "a = 1\n");
  ASSERT_EQ(run(std::nullopt).status, 0);
  write_file(theme(), "@define-color bg #000000;\n");
  write_file(entry(), "[Desktop Entry]\nName=mine\n");
  // A link to an exact copy is still the user's.
  write_file(home.tmp() / "copy", completion_script_text());
  // The installed file has to go first, because create_symlink fails when the path is taken.
  fs::remove(completion("vq"));
  fs::create_symlink(home.tmp() / "copy", completion("vq"));

  auto o = run(std::nullopt);
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("  app entry: kept yours  (~/.local/share/applications/vesk.desktop)\n"),
            std::string::npos);
  EXPECT_NE(o.out.find("  theme template: kept yours: Omarchy renders it on each theme switch  "
                       "(~/.config/omarchy/themed/vesk.css.tpl)\n"),
            std::string::npos);

  o = run("remove");
  EXPECT_EQ(o.status, 0);
  // The summary is the usual one although three of the files named in it stay, as the next checks
  // show.
  EXPECT_EQ(o.out, REMOVED);
  EXPECT_EQ(read_file(theme()), "@define-color bg #000000;\n");
  EXPECT_EQ(read_file(entry()), "[Desktop Entry]\nName=mine\n");
  EXPECT_TRUE(fs::is_symlink(completion("vq")));
  EXPECT_FALSE(fs::exists(completion("vesk")));
  EXPECT_FALSE(fs::exists(home.config() / "hypr/vesk.lua"));
  // The blank line, the comment and the require line that the install appended are gone, which
  // gives back the text from before it.
  EXPECT_EQ(read_file(lua()), "a = 1\n");
}

// The earlier script completed note names unquoted (a name could run as a
// command): an unedited copy of it is brought up to date, or removed.
TEST_F(Setup, AnEarlierCompletionScriptIsReplacedAndRemoved) {
  // Must stop the test when it fails, since front() on an empty list is undefined.
  ASSERT_FALSE(earlier_completion_script_texts().empty());
  const std::string earlier(earlier_completion_script_texts().front());
  write_file(completion("vesk"), earlier);
  // One added line is enough to make it the user's own text, which neither the install nor the
  // removal touches.
  write_file(completion("vq"), earlier + "# mine\n");
  auto o = run(std::nullopt);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(read_file(completion("vesk")), completion_script_text());
  EXPECT_EQ(read_file(completion("vq")), earlier + "# mine\n");

  // The install has just replaced this copy, so it is put back to show that removal recognises the
  // earlier text itself.
  write_file(completion("vesk"), earlier);
  o = run("remove");
  EXPECT_EQ(o.out, REMOVED);
  EXPECT_FALSE(fs::exists(completion("vesk")));
  EXPECT_TRUE(fs::exists(completion("vq")));
}

TEST_F(Setup, RemoveDeletesOnlyUneditedFiles) {
  write_file(lua(), "a = 1\n");
  ASSERT_EQ(run(std::nullopt).status, 0);
  auto o = run("remove");
  EXPECT_EQ(o.out, REMOVED);
  for (const auto& f : shipped()) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(read_file(lua()), "a = 1\n");
  // Taken after the first removal, which had lines to take out and so did write the file.
  const auto before = test::mtime_of(lua());
  ::usleep(20000);
  o = run("remove");  // nothing left to do: hyprland.lua is not written again
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, REMOVED);
  EXPECT_TRUE(test::same_time(before, test::mtime_of(lua())));
}

// The result ends in exactly one line feed: blank lines at the end go, carriage returns go, and a
// missing final feed is added, so "" becomes "\n". Blank lines at the start stay. Both wordings of
// the comment are recognised, and spaces around the require line don't matter, but a commented-out
// require is kept.
TEST(SetupRemove, HyprlandLuaLosesOnlyOurLines) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\n\n-- vesk: super n, and its service at login (vesk --setup).\nrequire(\"hypr.vesk\")\n", "a\n"},
      {"a\r\nb\r\n\r\n\r\n\n", "a\nb\n"},
      {"  require(\"hypr.vesk\")  \r\n-- vesk: super n, its floating window, its service at login (vesk "
       "--setup).\nx",
       "x\n"},
      {"-- require(\"hypr.vesk\")\n", "-- require(\"hypr.vesk\")\n"},
      {"require(\"hypr.vesk\")\n", "\n"},
      {"", "\n"},
      {"\n\na\n", "\n\na\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_vesk_lines(c.in), c.out) << c.in;
  // True means the line stays. Text after the require makes it the user's line, while a leading
  // tab is trimmed before comparing.
  EXPECT_TRUE(keep_hyprland_line("require(\"hypr.vesk\") -- mine"));
  EXPECT_FALSE(keep_hyprland_line("\trequire(\"hypr.vesk\")"));
}

TEST_F(Setup, RemoveRewritesHyprlandLuaWithLineFeeds) {
  write_file(lua(), "a\r\n\r\n-- vesk: super n, and its service at login (vesk --setup).\r\n"
                    "require(\"hypr.vesk\")\r\n\r\n\r\n");
  EXPECT_EQ(run("remove").status, 0);
  // Line endings are normalised through the whole file, so the user's own line "a" loses its
  // carriage return as well.
  EXPECT_EQ(read_file(lua()), "a\n");
}

TEST_F(Setup, FailedStepsAreMarkedAndTheOthersStillRun) {
  // A plain file here makes it impossible to create omarchy/themed below it, so the theme step
  // alone fails. Unlike a permission bit, this stops root too.
  write_file(home.config() / "omarchy", "a file where a folder belongs");
  auto o = run(std::nullopt);
  EXPECT_EQ(o.status, 1);
  const auto mark = o.out.find("  ✗ ");
  ASSERT_NE(mark, std::string::npos) << o.out;
  // The app entry comes before the marked line and completion after it, so a failure in the middle
  // doesn't end the run.
  EXPECT_LT(o.out.find("  app entry"), mark);
  EXPECT_GT(o.out.find("  tab completion for vesk and vq"), mark);
  EXPECT_TRUE(fs::exists(completion("vq")));
}

TEST_F(Setup, DefaultStepSwitchesMarkdownAndRemoveGivesItBack) {
  write_file(home.tmp() / "current", "editor.desktop\n");
  write_file(home.data() / "applications/editor.desktop", "[Desktop Entry]\nName=Text Editor\n");
  auto o = run("default");
  EXPECT_EQ(o.status, 0);
  // Takes the last line. The search starts one character before the final line feed and so finds
  // the end of the line before: in "a\nb\n" it starts at 2, finds the feed at 1 and returns "b\n".
  EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), "  markdown files open in vesk\n");
  // Stored without the line feed that the query printed.
  EXPECT_EQ(read_file(home.state() / "vesk/markdown-default"), "editor.desktop");

  o = run("remove");
  // The name comes from the Name line of the entry written above, not from the recorded file name.
  EXPECT_EQ(o.out, REMOVED + "  markdown files open in Text Editor again\n");
  EXPECT_EQ(read_file(home.tmp() / "current"), "editor.desktop\n");
}

TEST_F(Setup, MarkdownFailuresAreReported) {
  write_file(home.tmp() / "fail", "");
  auto o = run("default");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("\n  ✗ xdg-mime couldn't change the default\n"), std::string::npos);

  // vesk is the default but nothing is recorded to go back to.
  write_file(home.tmp() / "current", "vesk.desktop\n");
  o = run("remove");
  // A default that can't be given back leads to advice, not to a failed status.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, REMOVED +
                       "  markdown files still open in vesk; to change that:  xdg-mime default <app>.desktop "
                       "text/markdown\n");
}

TEST_F(Setup, StepsAndHomeAreCheckedBeforeAnyWork) {
  auto o = run("bogus");
  // 2 stands for a wrong step and 1 for a setup that couldn't be done; either way the message goes
  // to the error stream.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "vesk: unknown setup step bogus; use vesk --setup, --setup default or --setup remove\n");

  test::ScopedEnv no_home("HOME", std::nullopt);
  o = run(std::nullopt);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "vesk: HOME isn't set\n");
  // home() is built from the temporary folder, not from HOME, so it still names the right place
  // while the variable is unset.
  EXPECT_FALSE(fs::exists(home.home() / ".config"));
}

TEST(SetupCommand, ExitStatusesOfTheProgram) {
  const std::string vesk = (test::binary_dir() / "bin/vesk").string();
  // std::system returns a wait status, which holds an exit code only if the program ended
  // normally. One killed by a signal gives -1, which no test here expects.
  auto status_of = [](const std::string& command) {
    const int s = std::system(command.c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  EXPECT_EQ(status_of(vesk + " --setup bogus 2>/dev/null"), 2);
  EXPECT_EQ(status_of("env -u HOME " + vesk + " --setup 2>/dev/null"), 1);
  // A step that isn't UTF-8 counts as none.
  test::DesktopHome home;
  // The shell's printf turns \377 into the byte 0xFF, which never occurs in UTF-8. Status 0 and
  // the theme file below show that a plain install ran instead of the step being refused.
  EXPECT_EQ(status_of(vesk + " --setup $(printf '\\377') >/dev/null"), 0);
  EXPECT_TRUE(fs::exists(home.home() / ".config/omarchy/themed/vesk.css.tpl"));
}

}  // namespace
}  // namespace vesk
