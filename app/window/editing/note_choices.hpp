// The vault's notes as the switcher and the completion popup offer them:
// listed once while a list is open and made ready for matching, so that each
// key filters in memory; listed again only when the vault changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window/editing/fuzzy.hpp"
#include "core/notes.hpp"

namespace vesk {

struct NoteChoices {
  std::vector<NoteEntry> notes;           // newest first
  std::vector<FuzzyCandidate> names;      // per note: its name, ready to match
  std::vector<std::string> lower_names;   // per note: its name lower-cased
  std::vector<std::uint32_t> same_file;   // per note: notes with its lower-cased file name
};

NoteChoices note_choices(std::vector<NoteEntry> newest_first);

// The notes of a list that is open, with the stamp of their listing.
struct KeptNotes {
  ListingStamp stamp;
  NoteChoices choices;
};

// The vault's notes now: `kept` while a listing of the same vault would find
// the same notes, else a new listing put into it. None without a vault (and
// `kept` is dropped).
const NoteChoices* current_note_choices(std::optional<KeptNotes>& kept);

}  // namespace vesk
