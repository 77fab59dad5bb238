// The vault's notes, found by walking its folders, and the small lookups
// that go with them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  bool operator==(const FileTime&) const = default;
};

struct NoteEntry {
  std::filesystem::path path;  // the scanned folder joined with the names walked
  std::string name;            // relative to the scan's root, '/' between folders, no ".md"
  FileTime modified;           // of the entry itself (links not followed); 0 when unknown
};

// Appends every "*.md" below `directory`; names are relative to `root`. Names
// beginning with '.' are skipped and symbolic links to folders are not entered.
// Unreadable folders are silently missing. Without `times` every note is dated
// the epoch: a listing that only asks which notes exist needs no status of each.
void scan_notes(const std::filesystem::path& root, const std::filesystem::path& directory,
                std::vector<NoteEntry>& out, bool times = true);

// A folder walked by a listing: its modification time then (a note created,
// renamed or deleted in it changes that time) and a digest of what a listing
// finds in it, the names of its notes and folders.
struct FolderStamp {
  std::string path;
  FileTime modified;
  std::uint64_t entries = 0;
  // False while it had changed so shortly before it was read that a change
  // right after could keep the same time: only its names tell then.
  bool settled = false;
};

// What tells whether a listing of a vault would still find the same notes.
struct ListingStamp {
  std::filesystem::path vault;
  std::vector<FolderStamp> folders;
};

// The vault's notes, newest first; `stamp` records what was walked.
std::vector<NoteEntry> list_vault(const std::filesystem::path& vault, ListingStamp& stamp);

// True when a listing of `vault` now would find the same notes: the same
// vault, every folder there with the time it had, or, where that time moved
// or is not settled, with the same names (a note replaced by a save, or a
// note's own time changed in place, is no change). Such a folder's stamp is
// brought up to date, so it is read again only until it settles.
bool listing_current(ListingStamp& stamp, const std::filesystem::path& vault);

// `name` without every trailing ".md" ("a.md.md" gives "a"; case matters).
std::string_view without_md_suffixes(std::string_view name);

// Newest first (seconds, then nanoseconds); equal times keep the scan's order.
void sort_newest_first(std::vector<NoteEntry>& notes);

// One value from <vault>/.obsidian/<file>, found by plain text search: the text
// between the two double quotes that follow "key". None when empty or missing.
std::optional<std::string> read_obsidian_setting(const std::filesystem::path& vault,
                                                 std::string_view file, std::string_view key);

// "vault/rel/path.md" below the vault, "~/rel" below HOME, else the path.
std::string display_path(const std::filesystem::path& path);

}  // namespace vesk
