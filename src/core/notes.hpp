// The vault's notes, found afresh by walking its folders (nothing is cached),
// and the small lookups that go with them.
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
// Unreadable folders are silently missing.
void scan_notes(const std::filesystem::path& root, const std::filesystem::path& directory,
                std::vector<NoteEntry>& out);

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
