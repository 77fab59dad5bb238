/*
 * Prepares the vault's notes for matching and keeps them until their listing is out of date.
 * note_choices fills parallel arrays, where one index means the same note in each.
 */
#include "app/window/editing/note_choices.hpp"

#include <string_view>
#include <unordered_map>

#include "core/obsidian.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

std::string_view file_part(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

NoteChoices note_choices(std::vector<NoteEntry> newest_first) {
  NoteChoices c;
  c.notes = std::move(newest_first);
  const std::size_t n = c.notes.size();
  c.names.reserve(n);
  c.lower_names.reserve(n);
  // The keys point into c.lower_names, which is complete by then and must not change while the map
  // is used.
  std::unordered_map<std::string_view, std::uint32_t> files;
  files.reserve(n);
  for (const NoteEntry& note : c.notes) {
    c.lower_names.push_back(to_lower(note.name));
    c.names.push_back(fuzzy_candidate(note.name, c.lower_names.back()));
  }
  // Lower-casing keeps '/' where it was: the file part of the lower-cased
  // name is the lower-cased file part.
  for (const std::string& lower : c.lower_names) ++files[file_part(lower)];
  c.same_file.reserve(n);
  for (const std::string& lower : c.lower_names) c.same_file.push_back(files[file_part(lower)]);
  return c;
}

const NoteChoices* current_note_choices(std::optional<KeptNotes>& kept) {
  const auto vault = vault_path();
  if (!vault) {
    kept.reset();
    return nullptr;
  }
  if (!kept || !listing_current(kept->stamp, *vault)) {
    KeptNotes fresh;
    std::vector<NoteEntry> notes = list_vault(*vault, fresh.stamp);
    fresh.choices = note_choices(std::move(notes));
    kept = std::move(fresh);
  }
  // The pointer leads into `kept` and holds only until that is replaced or reset.
  return &kept->choices;
}

}  // namespace vesk
