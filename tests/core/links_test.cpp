/*
 * Checks how link text is split into URLs and note names, and how a note name is turned into a
 * file of a vault. The fixture writes dated notes into a temporary vault, so the expected file
 * follows from folder, depth and time. A plain scan of the vault, kept here as a reference, is
 * compared with the indexed lookup, the lookup by vault path and the found mark, for many pairs of
 * current note and target. The order of two candidates is also tested by itself, on paths that
 * need not exist.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/links.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The fragment defaults to nullopt, which differs from an empty string: "Plan#" and "Plan#^^" must
// give no fragment at all.
LinkTarget note(std::string name, std::optional<std::string> fragment = std::nullopt) {
  return {LinkTarget::Note{std::move(name), std::move(fragment)}};
}
LinkTarget url(std::string text) { return {LinkTarget::Url{std::move(text)}}; }

// The link kind matters twice: a scheme makes a URL, and %20 becomes a space, only for
// LinkKind::Other. The first # ends the name, so "Plan#a#b" gives "Plan" and "a#b". Suffixes are
// dropped from the name alone: "a.md.md#x.md" gives "a" and "x.md".
TEST(ParseLinkTarget, TellsUrlsFromNotes) {
  struct Case {
    LinkKind kind;
    std::string_view text;
    LinkTarget expected;
  } cases[] = {
      {LinkKind::Other, "https://example.org/a#b", url("https://example.org/a#b")},
      {LinkKind::Other, "mailto:me@example.org", url("mailto:me@example.org")},
      {LinkKind::Other, "obsidian://open?x", url("obsidian://open?x")},
      {LinkKind::Wikilink, "obsidian:x", note("obsidian:x")},
      {LinkKind::Other, "a1:b", note("a1:b")},
      {LinkKind::Other, ":b", note(":b")},
      {LinkKind::Other, "My%20Note.md", note("My Note")},
      {LinkKind::Wikilink, "My%20Note.md", note("My%20Note")},
      {LinkKind::Wikilink, "Plan#Goals", note("Plan", "Goals")},
      {LinkKind::Wikilink, "#Heading", note("", "Heading")},
      {LinkKind::Wikilink, "Plan#^abc", note("Plan", "abc")},
      {LinkKind::Wikilink, "Plan#^^", note("Plan")},
      {LinkKind::Wikilink, "Plan#", note("Plan")},
      {LinkKind::Wikilink, "Plan#a#b", note("Plan", "a#b")},
      {LinkKind::Other, "a.md.md#x.md", note("a", "x.md")},
      {LinkKind::Other, "dir/a.md", note("dir/a")},
      {LinkKind::Wikilink, "", note("")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_link_target(c.kind, c.text), c.expected) << c.text;
}

class ResolveWikilink : public ::testing::Test {
 protected:
  // Writes a note and returns its path as spelled below the vault, the form in which a lookup by
  // name is expected to return it. Adding the same name again only gives the note a new time.
  fs::path add(const std::string& name, std::int64_t time) {
    const fs::path p = vault / name;
    write_file(p, "x");
    // The time is set after the write, which itself would leave the present time. The first entry
    // is the access time, the second the modification time, in whole seconds.
    const timespec times[2] = {{time, 0}, {time, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    return p;
  }
  // Passes the vault's path rather than an index, so notes added or removed between two calls
  // count at once.
  std::optional<fs::path> resolve(std::optional<fs::path> current, std::string_view target) {
    return resolve_wikilink(vault.path(), current, target);
  }
  TempDir vault;
};

TEST_F(ResolveWikilink, PrefersTheCurrentFolderThenShallowerThenNewer) {
  const auto here = add("Work/Plan.md", 10);
  const auto archived = add("Archive/Plan.md", 30);
  const auto current = add("Work/Today.md", 1);
  // The archived note is newer, 30 against 10, so the current folder must outweigh time.
  EXPECT_EQ(resolve(current, "Plan"), here);

  const auto root = add("Plan.md", 5);
  EXPECT_EQ(resolve(current, "Plan"), here);
  // No Plan lies in Other, so depth decides: the root note wins with time 5 although the archived
  // one has 30.
  EXPECT_EQ(resolve(vault / "Other/x.md", "Plan"), root);
  EXPECT_EQ(resolve(std::nullopt, "Plan"), root);

  fs::remove(root);
  EXPECT_EQ(resolve(vault / "Other/x.md", "Plan"), archived);  // same depth: newer
  // Redating the note from 10 to 40 puts it ahead of the archived one at 30, with both still one
  // folder deep.
  add("Work/Plan.md", 40);
  EXPECT_EQ(resolve(vault / "Other/x.md", "Plan"), here);
}

TEST_F(ResolveWikilink, MatchesNamesCaseInsensitivelyAndByTrailingFolders) {
  const auto plan = add("Plan.md", 1);
  for (const char* t : {"plan", "Plan.md", "  Plan  ", "PLAN.md.md"}) EXPECT_EQ(resolve({}, t), plan) << t;

  // "projects/idea" fits both of these notes, and the shallower wins although it is older.
  // MyProjects/Idea is newest but does not match, since a match must begin at a folder boundary.
  const auto nested = add("Work/Projects/Idea.md", 2);
  const auto top = add("Projects/Idea.md", 1);
  add("MyProjects/Idea.md", 3);
  EXPECT_EQ(resolve({}, "projects/idea"), top);
  EXPECT_EQ(resolve({}, "work/projects/idea"), nested);
  EXPECT_EQ(resolve({}, "ojects/idea"), std::nullopt);
  EXPECT_EQ(resolve({}, "Missing"), std::nullopt);

  add(".trash/Gone.md", 1);
  EXPECT_EQ(resolve({}, "Gone"), std::nullopt);

  // Οδος.md ends in a final sigma; ΟΔΟΣ lower-cases to a plain one.
  const auto road = add("\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82.md", 1);
  // Both targets end in a plain sigma and must still reach the file with the final one, so the
  // comparison has to treat the two letters alike.
  EXPECT_EQ(resolve({}, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), road);
  EXPECT_EQ(resolve({}, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"), road);
}

TEST_F(ResolveWikilink, RelativeTargetsStayBesideTheCurrentNoteAndInsideTheVault) {
  const auto current = add("Notes/Today.md", 1);
  const auto beside = add("Notes/Sub/x.md", 1);
  add("Sub/y.md", 1);
  // The expected path is canonical because a relative target comes back with its links resolved,
  // and the temporary folder may itself be reached through one.
  EXPECT_EQ(resolve(current, "./Sub/x"), fs::canonical(beside));
  EXPECT_EQ(resolve(current, "./Sub/y"), std::nullopt);  // never searched elsewhere
  EXPECT_EQ(resolve(std::nullopt, "./Sub/x"), std::nullopt);
  EXPECT_EQ(resolve(current, "../Sub/y"), fs::canonical(vault / "Sub/y.md"));

  // The file really exists beside the vault, so the nullopt results below come from the vault's
  // boundary and not from a missing file.
  write_file(vault.path().parent_path() / "outside.md", "secret");
  // Leaves the vault, enters it again by name and leaves once more: from /tmp/v/Notes,
  // "../../v/../outside" ends at /tmp/outside. A check of only the first steps or of the text
  // would not do.
  const std::string up = "../../" + vault.path().filename().string() + "/../outside";
  EXPECT_EQ(resolve(current, up), std::nullopt);
  EXPECT_EQ(resolve(current, "../../outside"), std::nullopt);
  // A relative current note outside the vault: only its own folder counts.
  const fs::path old = fs::current_path();
  // The relative path Today.md has no folder of its own, so the working directory stands in for
  // it. That directory belongs to the whole process and is put back below, before the vault goes
  // away.
  fs::current_path(vault / "Notes");
  EXPECT_EQ(resolve_wikilink("/elsewhere", fs::path("Today.md"), "./Sub/x"), fs::canonical(beside));
  EXPECT_EQ(resolve_wikilink("/elsewhere", fs::path("Today.md"), "../Sub/y"), std::nullopt);
  fs::current_path(old);
  fs::remove(vault.path().parent_path() / "outside.md");
}

// "  .md" is empty once trimmed and stripped of its suffix. The file a.md is not created here, so
// the current note is returned without having to exist.
TEST_F(ResolveWikilink, EmptyTargetIsTheCurrentNote) {
  EXPECT_EQ(resolve(vault / "a.md", "  .md"), vault / "a.md");
  EXPECT_EQ(resolve(std::nullopt, ""), std::nullopt);
}

// Resolution as it was, by a scan of the whole vault for each target (here
// `notes`, the one scan): the index must find the same note for every target
// from every note.
std::optional<fs::path> scanned_resolution(const fs::path& vault, std::vector<NoteEntry> notes,
                                           const std::optional<fs::path>& current, std::string_view target) {
  target = without_md_suffixes(trim(target));
  // These targets depend on the current note alone. An empty index is passed, so the comparison
  // shows that the listed notes have no bearing on the result.
  if (target.empty() || target.starts_with("./") || target.starts_with("../"))
    return resolve_wikilink(NoteIndex{}, vault, current, target);  // no listing either way
  const std::string lower = to_lower(target);
  const bool has_slash = lower.find('/') != std::string::npos;
  std::vector<NoteEntry> matches;
  for (auto& note : notes) {
    const std::string name = to_lower(note.name);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string_view file = std::string_view(name).substr(name.rfind('/') + 1);
    // The added slash keeps "projects/idea" from matching "myprojects/idea", while
    // "work/projects/idea" still matches.
    const bool match = has_slash ? name == lower || (name.ends_with("/" + lower)) : file == lower;
    if (match) matches.push_back(std::move(note));
  }
  // Must come before the loop, which replaces the best note only by a strictly better one: among
  // equals the newest stays, and at equal times the one scanned first.
  sort_newest_first(matches);
  const std::optional<fs::path> folder = current ? parent_folder(*current) : std::nullopt;
  const NoteEntry* best = nullptr;
  for (const auto& note : matches)
    if (!best || compare_link_candidates(folder, note.path, best->path)) best = &note;
  if (!best) return std::nullopt;
  return best->path;
}

// Rendered links were marked found as they were: a name without a folder by
// the file names of a listing, one with a folder by a resolution.
bool scanned_found(const fs::path& vault, const std::vector<NoteEntry>& notes,
                   const std::optional<fs::path>& current, const std::string& name) {
  if (name.find('/') != std::string::npos) return scanned_resolution(vault, notes, current, name).has_value();
  // Compares the bare file name, untrimmed. stem() takes off one extension only, so a.md.md is
  // found as "a.md".
  for (const auto& n : notes)
    if (to_lower(lossy_utf8(n.path.stem().native())) == to_lower(name)) return true;
  return false;
}

TEST_F(ResolveWikilink, TheIndexFindsWhatAScanOfTheVaultFound) {
  // Holds ties on purpose: the two Same.md notes share depth and time, and Projects/Idea.md and
  // projects/IDEA.md differ only in case.
  const std::pair<const char*, std::int64_t> files[] = {
      {"Plan.md", 5}, {"Work/Plan.md", 10}, {"Archive/Plan.md", 30}, {"Archive/Old/plan.md", 30},
      {"Deep/A/B/C/Plan.md", 40}, {"Work/Projects/Idea.md", 2}, {"Projects/Idea.md", 1},
      {"projects/IDEA.md", 1}, {"MyProjects/Idea.md", 3}, {"a.md.md", 4}, {"Notes/Today.md", 1},
      {"Notes/Sub/x.md", 1}, {"Sub/y.md", 1}, {"dup/Same.md", 7}, {"dup2/Same.md", 7}, {"space name.md", 2},
      {"Folder.md/inner.md", 3}, {"\xC3\x9Cml/Stra\xC3\x9F" "e.md", 6}, {"\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82.md", 6},
      {".trash/Gone.md", 9}, {"notes.MD", 9}, {"readme.txt", 9},
  };
  // The two named notes are never created: a link may be followed from a note not yet saved, or
  // from a folder that does not exist.
  std::vector<std::optional<fs::path>> currents = {std::nullopt, vault / "Empty/new.md", vault / "root.md"};
  std::vector<std::string> targets = {
      "", "  .md", ".md", "plan", "PLAN.md.md", "  Plan  ", "Plan.md ", "projects/idea", "work/projects/idea",
      "ojects/idea", "Projects/", "/Plan", "b/c/plan", "a/b/c/plan", "Missing", "gone", "a.md", "a", "a.md.md",
      "Folder.md/inner", "folder/inner", "folder.md", "inner", "./Sub/x", "../Sub/y", "./Plan", "same", "Same.MD",
      "dup/same", "SPACE NAME", "space", "stra\xC3\x9F" "e", "STRASSE", "\xC3\xBCml/stra\xC3\x9F" "e",
      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", "notes", "readme",
  };
  // Each file becomes a current note and four targets: Work/Plan.md adds "Work/Plan.md",
  // "work/plan.md", "Work/Plan" and "Plan.md".
  for (const auto& [name, time] : files) {
    const fs::path p = add(name, time);
    currents.push_back(p);
    const std::string n = name;
    targets.push_back(n);
    targets.push_back(to_lower(n));
    targets.push_back(std::string(without_md_suffixes(n)));
    targets.push_back(n.substr(n.rfind('/') + 1));
  }
  std::vector<NoteEntry> notes, untimed;
  scan_notes(vault.path(), vault.path(), notes);
  scan_notes(vault.path(), vault.path(), untimed, false);
  const NoteIndex index = index_notes(notes), names_only = index_notes(untimed);
  for (const auto& current : currents) {
    for (const auto& target : targets) {
      // The reference works on the same list the index was built from, so ties left to the scan
      // order come out alike.
      const auto expected = scanned_resolution(vault.path(), notes, current, target);
      const std::string where = target + " from " + (current ? current->string() : "none");
      EXPECT_EQ(resolve_wikilink(index, vault.path(), current, target), expected) << where;
      EXPECT_EQ(resolve_wikilink(vault.path(), current, target), expected) << where;
      // Marking needs no times; names are given as links carry them.
      const std::string name = std::get<LinkTarget::Note>(parse_link_target(LinkKind::Wikilink, target).value).name;
      // A target such as ".md" has no name left and means the current note, so there is nothing to
      // mark.
      if (name.empty()) continue;
      EXPECT_EQ(wikilink_found(names_only, vault.path(), current, name), scanned_found(vault.path(), notes, current, name))
          << where;
    }
  }
  // The varied vault does hold ties, folders and case to tell apart.
  EXPECT_EQ(resolve_wikilink(index, vault.path(), std::nullopt, "plan"), vault / "Plan.md");
  EXPECT_EQ(resolve_wikilink(index, vault.path(), vault / "Archive/x.md", "plan"), vault / "Archive/Plan.md");
  // Both spellings of the path have equal depth and time 1, so the one scanned first is expected.
  EXPECT_EQ(resolve_wikilink(index, vault.path(), std::nullopt, "projects/idea"), vault / "Projects/Idea.md");
  EXPECT_TRUE(wikilink_found(names_only, vault.path(), std::nullopt, "a.md"));
  EXPECT_FALSE(wikilink_found(names_only, vault.path(), std::nullopt, " Plan"));  // as before: not trimmed
}

TEST(CompareLinkCandidates, HereThenDepth) {
  const std::optional<fs::path> folder = fs::path("/v/Work");
  EXPECT_TRUE(compare_link_candidates(folder, "/v/Work/a.md", "/v/b.md"));
  EXPECT_FALSE(compare_link_candidates(folder, "/v/b.md", "/v/Work/a.md"));
  EXPECT_TRUE(compare_link_candidates(folder, "/v/b.md", "/v/X/b.md"));
  // Equal depth gives false in both directions. That leaves such ties to the time order made
  // beforehand.
  EXPECT_FALSE(compare_link_candidates(folder, "/v/X/b.md", "/v/Y/b.md"));
  EXPECT_FALSE(compare_link_candidates(folder, "/v/Y/b.md", "/v/X/b.md"));
  EXPECT_TRUE(compare_link_candidates(std::nullopt, "/", "/v/a.md"));  // no parent: here
}

}  // namespace
}  // namespace vesk
