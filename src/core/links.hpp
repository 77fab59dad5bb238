// Link destinations: parsing them, and finding the note a wikilink names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

// The note file a wikilink's target names: relative to the current note for
// "./" and "../" (staying inside the vault, or the current note's folder),
// else by name across the vault: the current folder first, then the shallower,
// then the newer.
std::optional<std::filesystem::path> resolve_wikilink(
    const std::filesystem::path& vault, const std::optional<std::filesystem::path>& current,
    std::string_view target);

// True when `a` sorts before `b`: beside the current note first, then fewer parts.
bool compare_link_candidates(const std::optional<std::filesystem::path>& current_folder,
                             const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vesk
