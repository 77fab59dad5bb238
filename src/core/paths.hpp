// Component-wise path questions (no canonicalisation), and a few file-system lookups.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// "/" for a root, then each name; empty and "." parts are dropped, ".." kept.
std::vector<std::string> path_parts(const std::filesystem::path& p);

// The rest of `p` below `base` (empty when they are equal), or none when `p`
// does not start with all of `base`'s parts.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& base,
                                                const std::filesystem::path& p);

// The last part when it is a normal name (not a root, not "..").
std::optional<std::string> last_name(const std::filesystem::path& p);

// The folder holding `p`; none for a root or an empty path.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& p);

// True for a relative path without ".." parts: joined to a folder, it stays inside.
bool stays_inside(const std::filesystem::path& relative);

// The path with its links resolved, or unchanged when that fails.
std::filesystem::path canonical_or(const std::filesystem::path& p);

// stat following links: a folder / anything at all (a dangling link is nothing).
bool is_folder(const std::filesystem::path& p);
bool exists_followed(const std::filesystem::path& p);

}  // namespace vesk
