// app/vault: notes of the vault: templates, dates, adding a task to a note.
// May use app/edit, src/core and markdown.
//
// New notes, templates and today's daily note, following the vault's own
// Obsidian settings (app.json, templates.json, daily-notes.json).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vesk {

struct TemplateEntry {
  std::string name;             // relative to the templates folder, no ".md"
  std::filesystem::path path;

  bool operator==(const TemplateEntry&) const = default;
};

// Fills {{date}}, {{time}} and {{title}} (with optional ":format"); other
// placeholders stay as they are.
std::string expand_template(std::string_view text, std::string_view title);

// Where a title comes from: the user's own typing, or a link in a note.
enum class TitleFrom : std::uint8_t { Typed, Link };

// Where a note with this title goes (nothing is created). A configured folder
// that would lead outside the vault is refused, and so is such a title taken
// from a link; a typed title is used as typed ("/abs/Idea", "../Idea").
Result<std::filesystem::path> new_note_path(const std::filesystem::path& vault,
                                            std::string_view title,
                                            const std::optional<std::filesystem::path>& current,
                                            TitleFrom from = TitleFrom::Link);

// The notes below the configured templates folder, by lower-cased name.
Result<std::vector<TemplateEntry>> list_templates(const std::filesystem::path& vault);

// Today's daily note, created from its template when missing (never over an
// existing file).
Result<std::filesystem::path> ensure_daily_note();

}  // namespace vesk
