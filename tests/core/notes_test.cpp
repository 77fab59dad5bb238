/*
 * Checks how the notes of a vault are found and sorted, how an earlier listing is judged still
 * current, how a value is read from a settings file and how paths are shortened for display. Files
 * and folders get explicit times, so no test has to wait for the clock. The listing tests follow
 * one path: date the folders back, list the vault into a stamp, make one change, then ask whether
 * the stamp still holds. The dating must come before the listing, because the stamp records
 * whether each folder's time was old enough to trust.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>

#include "core/notes.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Sets a file's own time (a link's, not its target's).
void set_time(const fs::path& p, std::int64_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  // Without AT_SYMLINK_NOFOLLOW, dating l.md would change a.md instead. A failed ASSERT_EQ leaves
  // only this helper, and the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// The map sorts by name, so expectations do not depend on the order in which the scan met the
// files.
std::map<std::string, NoteEntry> by_name(const std::vector<NoteEntry>& notes) {
  std::map<std::string, NoteEntry> out;
  for (const auto& n : notes) out[n.name] = n;
  return out;
}

TEST(ScanNotes, FindsMarkdownFilesAndSkipsHiddenNamesAndLinkedFolders) {
  TempDir vault;
  // Edge cases of the suffix: "a..md" loses only ".md" and becomes "a.", "notes.MD" is no note
  // because case counts, and a folder named folder.md is entered like any other. The byte \xFF is
  // not valid UTF-8 and shows as the replacement character in the name.
  for (const char* name : {"a.md", "Projects/Plan.md", "sub/deep/z.md", ".obsidian/x.md",
                           ".trash/y.md", ".hidden.md", "notes.MD", "readme.txt", "a..md",
                           "folder.md/inner.md", "bad\xFF.md"})
    write_file(vault / name, "x");
  // Must not be entered, or Plan.md would be listed a second time as linked/Plan.
  fs::create_directory_symlink(vault / "Projects", vault / "linked");
  fs::create_symlink(vault / "a.md", vault / "l.md");
  // Neither this link nor the pipe below leads to a readable note, yet both are expected in the
  // result: the scan goes by name and does not ask for a regular file.
  fs::create_symlink(vault / "missing.md", vault / "dangling.md");
  ASSERT_EQ(::mkfifo((vault / "pipe.md").c_str(), 0600), 0);
  set_time(vault / "a.md", 100);
  set_time(vault / "l.md", 200, 5);

  std::vector<NoteEntry> notes;
  scan_notes(vault.path(), vault.path(), notes);
  const auto found = by_name(notes);
  std::vector<std::string> names;
  for (const auto& [name, _] : found) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Projects/Plan", "a", "a.", "bad\xEF\xBF\xBD",
                                             "dangling", "folder.md/inner", "l", "pipe",
                                             "sub/deep/z"}));
  EXPECT_EQ(found.at("sub/deep/z").path, vault / "sub/deep/z.md");
  EXPECT_EQ(found.at("a").modified, (FileTime{100, 0}));
  EXPECT_EQ(found.at("l").modified, (FileTime{200, 5}));  // the link's own time
}

TEST(ScanNotes, NamesAreRelativeToTheRoot) {
  TempDir vault;
  write_file(vault / "Work/Projects/Plan.md", "x");
  std::vector<NoteEntry> notes;
  // The first argument is the root for names, the second the folder where the scan starts, so the
  // names keep the "Work/" part.
  scan_notes(vault.path(), vault / "Work", notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "Work/Projects/Plan");

  notes.clear();
  // The trailing slash of the start folder must not be doubled in the paths found.
  scan_notes("/elsewhere", vault / "Work/", notes);  // not below the root: the whole path
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, (vault / "Work/Projects/Plan").string());
  EXPECT_EQ(notes[0].path, vault / "Work/Projects/Plan.md");

  notes.clear();
  // A missing folder gives no notes and no exception.
  scan_notes(vault.path(), vault / "missing", notes);
  EXPECT_TRUE(notes.empty());
}

TEST(ScanNotes, NewestFirstKeepsTheScanOrderOfEqualTimes) {
  std::vector<NoteEntry> notes = {
      {"a", "a", {5, 0}}, {"b", "b", {7, 1}}, {"c", "c", {5, 0}}, {"d", "d", {7, 2}},
      {"e", "e", {0, 0}}, {"f", "f", {5, 0}},
  };
  // Nanoseconds put d (7, 2) before b (7, 1). The three notes at 5 stay as a, c, f, and e at 0
  // comes last.
  sort_newest_first(notes);
  std::string order;
  for (const auto& n : notes) order += n.name;
  EXPECT_EQ(order, "dbacfe");
}

// Dates every folder of the vault an hour back, as in a vault left alone.
void settle_folders(const fs::path& vault) {
  const std::int64_t hour_ago = ::time(nullptr) - 3600;
  // The iterator below visits only what lies inside the vault, so the vault folder is dated on its
  // own.
  set_time(vault, hour_ago);
  // Setting a time adds or removes no entry, so a parent dated earlier keeps its time. Links are
  // left out because is_directory() follows them.
  for (const auto& e : fs::recursive_directory_iterator(vault))
    if (e.is_directory() && !e.is_symlink()) set_time(e.path(), hour_ago);
}

TEST(VaultListing, SeesNotesCreatedRenamedOrDeleted) {
  TempDir vault;
  write_file(vault / "a.md", "x");
  write_file(vault / "Work/Plan.md", "x");
  write_file(vault / "Work/Deep/z.md", "x");
  write_file(vault / ".obsidian/app.json", "{}");
  set_time(vault / "a.md", 100);
  set_time(vault / "Work/Plan.md", 200);
  set_time(vault / "Work/Deep/z.md", 50);
  ListingStamp l;
  // Writing the files has just moved the folders' times to the present, so they are dated back
  // before each listing. Every call fills the same stamp l anew.
  const auto listed = [&] {
    settle_folders(vault.path());
    return list_vault(vault.path(), l);
  };

  const std::vector<NoteEntry> notes = listed();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].name, "Work/Plan");  // newest first
  EXPECT_EQ(l.folders.size(), 3u);         // the vault, Work and Deep; not .obsidian
  for (const FolderStamp& f : l.folders) EXPECT_TRUE(f.settled) << f.path;
  EXPECT_TRUE(listing_current(l, vault.path()));
  EXPECT_FALSE(listing_current(l, vault / "Work"));  // another vault

  // A note's text changed in place moves no folder's time.
  write_file(vault / "a.md", "changed");
  EXPECT_TRUE(listing_current(l, vault.path()));

  // Run in this order on one vault, each building on the ones before. An added folder counts as a
  // change even while it holds no note.
  const std::function<void()> changes[] = {
      [&] { write_file(vault / "Work/Deep/new.md", "x"); },
      [&] { fs::rename(vault / "Work/Plan.md", vault / "Work/Plans.md"); },
      [&] { fs::remove(vault / "Work/Deep/z.md"); },
      [&] { fs::create_directory(vault / "Work/Deep/Sub"); },
      [&] { fs::remove_all(vault / "Work/Deep"); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    // Takes the earlier changes into the listing, so a stale result below can come only from
    // change i.
    listed();
    ASSERT_TRUE(listing_current(l, vault.path())) << i;
    changes[i]();
    EXPECT_FALSE(listing_current(l, vault.path())) << i;
  }
}

// The reference points into l and lasts only as long as its folder list is left alone. A missing
// folder throws, which fails the test with the folder's path.
const FolderStamp& stamp_of(const ListingStamp& l, const fs::path& folder) {
  for (const FolderStamp& f : l.folders)
    if (f.path == folder.native()) return f;
  throw std::runtime_error("no stamp for " + folder.native());
}

// A write that leaves a folder's names alone (a note saved by renaming its
// temporary over it) keeps the listing, whether the folder's time moved or
// it changed too shortly before to trust its time; a note made, renamed or
// deleted is seen either way, even when the folder's time stayed the same.
TEST(VaultListing, AFolderWhoseTimeMovedOrIsNotSettledIsToldByItsNames) {
  TempDir vault;
  const fs::path work = vault / "Work";
  // Ten minutes ahead, so the time cannot grow old enough to be trusted during the run.
  const std::int64_t soon = ::time(nullptr) + 600;  // never settled while the test runs
  // same_notes is the answer expected from listing_current: true where the change leaves the
  // folder's visible notes and subfolders as they were.
  const struct {
    const char* what;
    std::function<void()> change;
    bool same_notes;
  } cases[] = {
      {"a note saved over",
       [&] {
         // The temporary's leading dot keeps it out of the listing. The rename moves the folder's
         // time but ends with the same single name, a.md.
         write_file(work / ".a.md.tmp", "new");
         fs::rename(work / ".a.md.tmp", work / "a.md");
       },
       true},
      {"a file not a note", [&] { write_file(work / "image.png", "x"); }, true},
      {"a hidden note", [&] { write_file(work / ".h.md", "x"); }, true},
      {"a note created", [&] { write_file(work / "b.md", "x"); }, false},
      {"a note deleted", [&] { fs::remove(work / "a.md"); }, false},
      {"a note renamed", [&] { fs::rename(work / "a.md", work / "c.md"); }, false},
      {"a folder created", [&] { fs::create_directory(work / "a"); }, false},
      {"a note made a folder", [&] { fs::remove(work / "a.md"); fs::create_directory(work / "a.md"); }, false},
  };
  for (const bool settled : {true, false}) {
    for (const auto& c : cases) {
      // The cases delete or rename a.md, so each starts from a new vault. remove_all takes the
      // vault folder too, and write_file makes it again.
      fs::remove_all(vault.path());
      write_file(work / "a.md", "x");
      write_file(vault / "top.md", "x");
      settle_folders(vault.path());
      // After settle_folders, which would otherwise date this folder back as well.
      if (!settled) set_time(work, soon);
      ListingStamp l;
      ASSERT_EQ(list_vault(vault.path(), l).size(), 2u);
      ASSERT_EQ(stamp_of(l, work).settled, settled);
      c.change();
      // Restores the very time that was stamped, so it gives no hint of the change and only the
      // names can tell.
      if (!settled) set_time(work, soon);  // changed within the same step
      EXPECT_EQ(listing_current(l, vault.path()), c.same_notes) << c.what << (settled ? "" : ", not settled");
      // Only a settled folder whose notes stayed the same has a new time to take over; in the
      // other cases the listing is stale or the time was set by hand.
      if (!c.same_notes || !settled) continue;
      // The folder's stamp took its new time, which settles once it is old.
      struct stat st;
      ASSERT_EQ(::stat(work.c_str(), &st), 0);
      // The time read from disk must equal the one listing_current has just stored in l. It is
      // moments old, so the stamp is not settled yet.
      const FileTime now{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
      EXPECT_EQ(stamp_of(l, work).modified, now) << c.what;
      EXPECT_FALSE(stamp_of(l, work).settled) << c.what;
      // Dating back moves the time once more. The next check finds the same names, keeps the
      // listing and stores a time old enough to be settled.
      settle_folders(vault.path());
      EXPECT_TRUE(listing_current(l, vault.path())) << c.what;
      EXPECT_TRUE(stamp_of(l, work).settled) << c.what;
    }
  }

  ListingStamp l;
  // A missing vault lists as empty, but its stamp is not current, so a vault that appears later is
  // not taken for an empty one.
  EXPECT_TRUE(list_vault(vault / "missing", l).empty());
  EXPECT_FALSE(listing_current(l, vault / "missing"));
}

TEST(ScanNotes, WithoutTimesFindsTheSameNotes) {
  TempDir vault;
  for (const char* name : {"a.md", "Work/Plan.md", "Work/Deep/z.md"}) write_file(vault / name, "x");
  std::vector<NoteEntry> timed, untimed;
  scan_notes(vault.path(), vault.path(), timed);
  scan_notes(vault.path(), vault.path(), untimed, false);
  ASSERT_EQ(timed.size(), untimed.size());
  // Compared position by position without sorting, so leaving out the times must not change the
  // scan order either.
  for (std::size_t i = 0; i < timed.size(); ++i) {
    EXPECT_EQ(untimed[i].path, timed[i].path);
    EXPECT_EQ(untimed[i].name, timed[i].name);
    EXPECT_EQ(untimed[i].modified, FileTime{});
  }
}

// An empty value counts as not set, the same as a missing key, a missing closing quote or a
// missing file.
TEST(ObsidianSetting, TakesTheTextBetweenTheNextTwoQuotes) {
  struct Case {
    std::string json;
    std::optional<std::string> value;
  } cases[] = {
      {R"({"folder": "Templates/"})", "Templates/"},
      {R"({"folder":""})", std::nullopt},
      {R"({"other":"x"})", std::nullopt},
      {R"({"folder" "no colon"})", "no colon"},
      {R"({"folder": 12, "next": "x"})", "next"},  // plain text search, no JSON
      {R"({"folder": "unterminated)", std::nullopt},
      {R"({"folder")", std::nullopt},
      {R"({"folder":"a\"b"})", "a\\"},  // no escapes
  };
  TempDir vault;
  for (const auto& c : cases) {
    // The same file is overwritten for each case, so the value has to be read from disk every
    // time.
    write_file(vault / ".obsidian/templates.json", c.json);
    EXPECT_EQ(read_obsidian_setting(vault.path(), "templates.json", "folder"), c.value) << c.json;
  }
  EXPECT_EQ(read_obsidian_setting(vault.path(), "missing.json", "folder"), std::nullopt);
}

TEST(DisplayPath, ShortensBelowTheVaultThenBelowHome) {
  TempDir dir;
  fs::create_directories(dir / "notes/v");
  // The trailing slash is deliberate: the vault's name must still come out as "v", not empty.
  ScopedEnv vault("VESK_VAULT", (dir / "notes/v/").string());
  ScopedEnv home("HOME", dir.path().string());
  EXPECT_EQ(display_path(dir / "notes/v/sub/a.md"), "v/sub/a.md");
  EXPECT_EQ(display_path(dir / "notes/v"), "v/");
  // Lies beside the vault, not in it, so the form below HOME applies.
  EXPECT_EQ(display_path(dir / "notes/x.md"), "~/notes/x.md");
  EXPECT_EQ(display_path(dir.path()), "~");
  // Begins with the text of HOME but is a sibling folder, so a plain prefix comparison would
  // shorten it wrongly.
  EXPECT_EQ(display_path(dir.path().string() + "er/x"), dir.path().string() + "er/x");
  EXPECT_EQ(display_path("/etc/\xFF"), "/etc/\xEF\xBF\xBD");
  {
    // An empty HOME must count as none, or it would be a prefix of every path. The block ends its
    // effect before the last check, which needs HOME again.
    ScopedEnv no_home("HOME", "");
    EXPECT_EQ(display_path(dir / "notes/x.md"), (dir / "notes/x.md").string());
  }
  ScopedEnv root_vault("VESK_VAULT", "/");  // no name: below-HOME form
  EXPECT_EQ(display_path(dir / "notes/x.md"), "~/notes/x.md");
}

}  // namespace
}  // namespace vesk
