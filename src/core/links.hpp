// Link destinations: parsing them, and finding the note a wikilink names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/notes.hpp"

namespace vesk {

// Wikilinks ([[...]], with or without a label) against every other Markdown link.
enum class LinkKind { Wikilink, Other };

struct LinkTarget {
  struct Url {
    std::string text;
    bool operator==(const Url&) const = default;
  };
  struct Note {
    std::string name;                     // without ".md"; empty: the current note
    std::optional<std::string> fragment;  // heading or block id, leading '^' removed
    bool operator==(const Note&) const = default;
  };
  std::variant<Url, Note> value;

  bool operator==(const LinkTarget&) const = default;
  const Url* url() const { return std::get_if<Url>(&value); }
  const Note* note() const { return std::get_if<Note>(&value); }
};

LinkTarget parse_link_target(LinkKind kind, std::string_view text);

// The vault's notes by lower-cased file name, so that many links cost one
// listing between them.
struct NoteIndex {
  std::vector<NoteEntry> notes;  // newest first
  std::unordered_map<std::string, std::vector<std::size_t>> by_file;  // into `notes`, newest first
};

NoteIndex index_notes(std::vector<NoteEntry> notes);

// The note file a wikilink's target names: relative to the current note for
// "./" and "../" (staying inside the vault, or the current note's folder),
// else by name across the vault: the current folder first, then the shallower,
// then the newer. The first form lists the vault for this one target.
std::optional<std::filesystem::path> resolve_wikilink(
    const std::filesystem::path& vault, const std::optional<std::filesystem::path>& current,
    std::string_view target);
std::optional<std::filesystem::path> resolve_wikilink(
    const NoteIndex& index, const std::filesystem::path& vault,
    const std::optional<std::filesystem::path>& current, std::string_view target);

// Whether a rendered wikilink to `name` (a LinkTarget's note name) is shown
// as found: a name without a folder must be some note's file name as it is,
// a name with one must resolve. The notes' times do not matter here.
bool wikilink_found(const NoteIndex& index, const std::filesystem::path& vault,
                    const std::optional<std::filesystem::path>& current, std::string_view name);

// True when `a` sorts before `b`: beside the current note first, then fewer parts.
bool compare_link_candidates(const std::optional<std::filesystem::path>& current_folder,
                             const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vesk
