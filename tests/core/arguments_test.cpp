/*
 * Checks how a command-line argument turns into something to open, a path for a new file, text to
 * search for, or nothing that can be placed. The fixture sets up a vault, a working folder and a
 * home, and the tests pass these to resolve_argument, or to resolve_line_suffix for arguments
 * ending in a line number. Results go through show(), so that tables can compare them as text and
 * a failure prints both sides. The later tests cover the limits: no vault, no home, ".." in vault
 * names and an unknown working folder.
 */
#include <gtest/gtest.h>

#include "core/arguments.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;
using Found = ResolvedArgument::Found;
using New = ResolvedArgument::New;
using Query = ResolvedArgument::Query;

// The kind is part of the text, so Found and New with the same path still differ. The last line
// takes for granted that a Query is left: std::get throws for any other alternative, so a new kind
// can't pass unnoticed.
std::string show(const ResolvedArgument& r) {
  if (auto* f = std::get_if<Found>(&r.value)) return "Found(" + f->path.string() + ")";
  if (auto* n = std::get_if<New>(&r.value)) return "New(" + n->path.string() + ")";
  if (std::holds_alternative<ResolvedArgument::Unplaced>(r.value)) return "Unplaced";
  return "Query(" + std::get<Query>(r.value).text + ")";
}

class Arguments : public ::testing::Test {
 protected:
  // The three folders are members and exist before this body runs. A test adds what it needs in
  // the working folder itself.
  Arguments() {
    fs::create_directories(vault / "Projects");
    write_file(vault / "Work/Plan.md", "x");
    fs::create_directories(home / "notes");
  }
  // Passes home and vault explicitly, so the environment of the machine running the tests plays no
  // part. Without a vault the context holds nullopt, not an empty path.
  ResolvedArgument resolve(std::string_view arg, bool with_vault = true) {
    return resolve_argument(cwd.path(), arg,
                            {home.path().string(), with_vault ? std::optional(vault.path()) : std::nullopt});
  }
  TempDir vault, cwd, home;
};

TEST_F(Arguments, ResolvesFilesFoldersNotesAndNewNames) {
  write_file(cwd / "local.md", "x");
  // A real file whose name looks like a line suffix: resolve_argument must find it whole and not
  // cut off ":1".
  write_file(cwd / "a:1", "x");
  fs::create_directory(cwd / "sub");
  // Expected paths are canonical because the results are; the temporary folder itself may be
  // reached through a link.
  const fs::path cv = fs::canonical(vault.path());
  const fs::path cc = fs::canonical(cwd.path());
  // For a missing name, the ending decides. ".md" is stripped, even twice, and leaves a query, but
  // ".MD" is not. "idea.txt" reads as a file name and becomes New, while "toolongext" doesn't
  // count as an extension. With a folder in front, "sub/new.md" is New because sub exists, and
  // "nosub/new.md" is a query. A leading "./", "../", "~/" or "/" asks for a path, so those are
  // New.
  struct Case {
    std::string arg;
    ResolvedArgument expected;
  } cases[] = {
      {"local.md", {Found{cc / "local.md"}}},
      {"a:1", {Found{cc / "a:1"}}},
      {"Projects", {Query{"Projects/"}}},
      {vault.path().string(), {Query{""}}},
      {"Work/Plan", {Found{cv / "Work/Plan.md"}}},   // vault joined with "{x}.md"
      {"Work/Plan.md", {Found{cv / "Work/Plan.md"}}},
      {"plan", {Found{cv / "Work/Plan.md"}}},        // note-name lookup
      {"idea", {Query{"idea"}}},
      {"idea.md", {Query{"idea"}}},
      {"idea.md.md", {Query{"idea"}}},
      {"Idea.MD", {Query{"Idea.MD"}}},
      {"idea.txt", {New{cc / "idea.txt"}}},
      {"idea.", {New{cc / "idea."}}},
      {"idea.toolongext", {Query{"idea.toolongext"}}},
      {".hidden", {Query{".hidden"}}},
      {"sub/new.md", {New{cc / "sub/new.md"}}},
      {"nosub/new.md", {Query{"nosub/new"}}},
      {"./idea", {New{cc / "idea"}}},
      {"../idea", {New{cc.parent_path() / "idea"}}},
      {"~notes", {New{cc / "~notes"}}},
      {"~/notes", {Found{home / "notes"}}},  // a folder outside the vault: not canonicalised
      {"~/idea", {New{fs::canonical(home.path()) / "idea"}}},
      {"/nowhere/idea", {New{"/nowhere/idea"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(resolve(c.arg)), show(c.expected)) << c.arg;
}

TEST_F(Arguments, WithoutAVaultEveryMissingNameIsNew) {
  const fs::path cc = fs::canonical(cwd.path());
  // With nothing to search, a query makes no sense, so even "nosub/new.md", whose folder is
  // missing, becomes a new path under the working folder.
  for (const char* arg : {"idea", "idea.md", "plan", "nosub/new.md"})
    EXPECT_EQ(show(resolve(arg, false)), show({New{cc / arg}})) << arg;
  // The same folder gives an empty query when it is the vault; here it is just a folder that
  // exists.
  EXPECT_EQ(show(resolve(vault.path().string(), false)), show({Found{vault.path()}}));
}

TEST_F(Arguments, HomeExpandsOnlyForTildeAndTildeSlash) {
  EXPECT_EQ(show(resolve("~")), show({Found{home.path()}}));
  // An empty home leaves the tilde alone, so "~" is taken as a folder name under the working
  // folder.
  const auto no_home = resolve_argument(cwd.path(), "~/x", {"", vault.path()});
  EXPECT_EQ(show(no_home), show({New{cwd / "~/x"}}));  // its folder is missing: kept as is
}

TEST_F(Arguments, EnvironmentGivesHomeAndVault) {
  ScopedEnv vault_env("VESK_VAULT", vault.path().string());
  ScopedEnv home_env("HOME", home.path().string());
  // This form takes no context and reads both variables itself.
  EXPECT_EQ(show(resolve_argument(cwd.path(), "plan")),
            show({Found{fs::canonical(vault / "Work/Plan.md")}}));
  EXPECT_EQ(show(resolve_argument(cwd.path(), "~")), show({Found{home.path()}}));
}

// A name looked up in the vault never leads out of it: ".." in it finds
// nothing there, however the folders around the vault lie.
TEST_F(Arguments, AVaultNameNeverLeavesTheVault) {
  const fs::path outside = vault.path().parent_path();
  // Both names exist outside, so a lookup that escaped would find something with or without ".md"
  // added.
  write_file(outside / "secret.md", "x");
  write_file(outside / "secret", "x");
  // Needed for a path that leaves the vault and comes back in by its own name, which is refused as
  // well.
  const std::string vault_name = vault.path().filename().string();
  // From the working folder these name nothing; from the vault, files outside it.
  EXPECT_EQ(show(resolve("Work/../../secret")), "Query(Work/../../secret)");
  EXPECT_EQ(show(resolve("Work/../../secret.md")), "Query(Work/../../secret)");
  EXPECT_EQ(show(resolve("Projects/../../" + vault_name + "/Work/Plan")), "Query(Projects/../../" + vault_name + "/Work/Plan)");
  // Even ".." that would stay inside makes no vault name.
  EXPECT_EQ(show(resolve("Projects/../Work/Plan")), "Query(Projects/../Work/Plan)");
  // The same note without "..", to show that the dots alone made the lookups above fail.
  EXPECT_EQ(show(resolve("Work/Plan")), "Found(" + (vault / "Work/Plan.md").string() + ")");
}

// A client whose working directory was deleted sends "." for it: nothing
// is looked for, or made, in whatever directory the service runs in.
TEST_F(Arguments, AnUnknownWorkingDirectoryPlacesNothing) {
  // The test's own working folder stands for the one the service runs in. The probe file lies
  // there, so reading "." as a real folder would give Found instead of a query.
  const fs::path here = fs::current_path();
  write_file(here / "vesk-arguments-probe.md", "x");
  for (const fs::path& unknown : {fs::path("."), fs::path()}) {
    auto resolve_from = [&](std::string_view arg) {
      return show(resolve_argument(unknown, arg, {home.path().string(), vault.path()}));
    };
    // These three need a folder to be placed in: two are written relative to it, and the third has
    // a file extension that would otherwise make a new file there.
    EXPECT_EQ(resolve_from("./todo.md"), "Unplaced") << unknown;
    EXPECT_EQ(resolve_from("../todo.md"), "Unplaced");
    EXPECT_EQ(resolve_from("todo.txt"), "Unplaced");
    EXPECT_EQ(resolve_from("vesk-arguments-probe.md"), "Query(vesk-arguments-probe)");
    // What needs no working directory still resolves.
    EXPECT_EQ(resolve_from("Work/Plan"), "Found(" + (vault / "Work/Plan.md").string() + ")");
    EXPECT_EQ(resolve_from("plan"), "Found(" + (vault / "Work/Plan.md").string() + ")");
    EXPECT_EQ(resolve_from("idea"), "Query(idea)");
    EXPECT_EQ(resolve_from("nowhere/idea.md"), "Query(nowhere/idea)");
    EXPECT_EQ(resolve_from("~/x.md"), "New(" + (home / "x.md").string() + ")");
    EXPECT_EQ(resolve_from((cwd / "abs.md").string()), "New(" + (cwd / "abs.md").string() + ")");
  }
  fs::remove(here / "vesk-arguments-probe.md");
}

TEST_F(Arguments, LineSuffixes) {
  write_file(cwd / "notes/a.md", "x");
  const fs::path a = fs::canonical(cwd / "notes/a.md");
  // An empty line means no result at all. A column after the line is dropped, so "12:5" gives 12,
  // and a plus sign is allowed but a minus is not. 18446744073709551615 is the largest value of 64
  // bits; one more overflows and is refused, not wrapped. The file must exist, so a good number on
  // a missing note gives nothing.
  struct Case {
    std::string arg;
    std::optional<std::uint64_t> line;
  } cases[] = {
      {"notes/a.md:12", 12},   {"notes/a.md:12:5", 12}, {"notes/a.md:+7", 7},
      {"notes/a.md:0", 0},     {"notes/a.md:-7", {}},   {"notes/a.md:", {}},
      {":12", {}},             {"notes/a.md:x:3", {}},  {"notes/a.md:+", {}},
      {"notes/a.md::3", {}},   {"notes/a.md", {}},      {"notes/a.md:18446744073709551616", {}},
      {"notes/a.md:18446744073709551615", UINT64_MAX},
      {"notes/missing.md:3", {}},
  };
  const ArgumentContext context{home.path().string(), vault.path()};
  for (const auto& c : cases) {
    const auto r = resolve_line_suffix(cwd.path(), c.arg, context);
    // Stops the test on a mismatch, because the checks below read c.line on the strength of r
    // having a value.
    ASSERT_EQ(r.has_value(), c.line.has_value()) << c.arg;
    if (r) {
      EXPECT_EQ(r->path, a) << c.arg;
      EXPECT_EQ(r->line, *c.line) << c.arg;
    }
  }
  // A folder is Found too; a vault folder is a Query, so no line.
  fs::create_directory(cwd / "dir");
  EXPECT_TRUE(resolve_line_suffix(cwd.path(), "dir:3", context));
  EXPECT_FALSE(resolve_line_suffix(cwd.path(), "Projects:3", context));
}

}  // namespace
}  // namespace vesk
