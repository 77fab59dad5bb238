/*
 * Turns link text into a URL or a note name with a fragment, and finds the file a note name stands
 * for. Relative targets are resolved against the current note's folder; other names are looked up
 * in a NoteIndex by lower-cased file name, then narrowed by folder and ranked by
 * compare_link_candidates. The index is built once by index_notes and then just read, so it
 * reflects the vault as it was when listed.
 */
#include "core/links.hpp"

#include <vector>

#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only letters may stand before the first colon: "mailto:x" has a scheme, "part 2: plan" has none.
bool has_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_ascii_letter(text[i])) return false;
  return true;
}

// `from` must not be empty, or the search would never move forward. Replaced text isn't searched
// again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t i = 0;
  for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, i)) {
    out.append(text.substr(i, at - i));
    out.append(to);
    i = at + from.size();
  }
  out.append(text.substr(i));
  return out;
}

std::string_view last_segment(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::optional<fs::path> resolve_relative(const fs::path& vault,
                                         const std::optional<fs::path>& current,
                                         std::string_view target) {
  if (!current) return std::nullopt;
  const auto folder = parent_folder(*current);
  if (!folder) return std::nullopt;
  // The callers have removed ".md" from the target, so it is added back once.
  const fs::path candidate = *folder / (std::string(target) + ".md");
  // A link's text never leads out of the vault (or, for a note outside any
  // vault, out of the note's own folder).
  const fs::path normal = candidate.lexically_normal();
  // Compares the paths as text, before the file system is asked. From /v/a/n.md in vault /v,
  // "../b" becomes /v/b.md and passes, while "../../b" becomes /b.md and is refused.
  const auto inside = [&](const fs::path& base) {
    const auto rest = path_below(base.lexically_normal(), normal);
    return rest && stays_inside(*rest);
  };
  if (!inside(vault) && !inside(*folder)) return std::nullopt;
  std::error_code ec;
  // Fails for a file that doesn't exist, so a missing note gives none.
  fs::path found = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  return found;
}

// The name is the path, or ends with '/' and the path (both lower-cased).
bool ends_with_path(std::string_view lower_name, std::string_view path) {
  return lower_name == path || (lower_name.ends_with(path) && lower_name.size() > path.size() &&
                                lower_name[lower_name.size() - path.size() - 1] == '/');
}

}  // namespace

LinkTarget parse_link_target(LinkKind kind, std::string_view text) {
  std::string decoded;
  if (kind != LinkKind::Wikilink) {
    // Tested on the text as written, before decoding. A wikilink skips this, so one with a colon
    // still names a note.
    if (has_scheme(text)) return {LinkTarget::Url{std::string(text)}};
    decoded = replace_all(text, "%20", " ");
  } else {
    decoded = text;
  }
  const std::string_view s = decoded;
  // The first '#' divides name and fragment: "plan.md#^ab1" gives "plan" and "ab1", "#Intro" an
  // empty name and "Intro", and "plan#" no fragment.
  const auto hash = s.find('#');
  LinkTarget::Note note;
  note.name = without_md_suffixes(s.substr(0, hash));
  if (hash != std::string_view::npos) {
    std::string_view fragment = s.substr(hash + 1);
    while (!fragment.empty() && fragment.front() == '^') fragment.remove_prefix(1);
    if (!fragment.empty()) note.fragment = std::string(fragment);
  }
  return {std::move(note)};
}

bool compare_link_candidates(const std::optional<fs::path>& current_folder, const fs::path& a,
                             const fs::path& b) {
  const auto here = [&](const fs::path& p) {
    const auto parent = parent_folder(p);
    // A path without a parent is beside the current note just when there is no current folder
    // either.
    if (!parent) return !current_folder;
    return current_folder && path_parts(*parent) == path_parts(*current_folder);
  };
  const bool here_a = here(a);
  const bool here_b = here(b);
  if (here_a != here_b) return here_a;
  // Equal counts give false both ways, which leaves the choice to the caller's order.
  return path_parts(a).size() < path_parts(b).size();
}

NoteIndex index_notes(std::vector<NoteEntry> notes) {
  NoteIndex index;
  // Must come before the loop below: positions are added in ascending order, so each list in
  // by_file is newest first too.
  sort_newest_first(notes);
  index.notes = std::move(notes);
  index.by_file.reserve(index.notes.size());
  for (std::size_t i = 0; i < index.notes.size(); ++i)
    index.by_file[to_lower(last_segment(index.notes[i].name))].push_back(i);
  return index;
}

std::optional<fs::path> resolve_wikilink(const fs::path& vault, const std::optional<fs::path>& current,
                                         std::string_view target) {
  // Used just to choose the branch; the other overload gets the target as it came and trims it
  // itself.
  const std::string_view name = without_md_suffixes(trim(target));
  // An empty or relative target needs no listing.
  if (name.empty() || name.starts_with("./") || name.starts_with("../"))
    return resolve_wikilink(NoteIndex{}, vault, current, target);
  std::vector<NoteEntry> notes;
  scan_notes(vault, vault, notes);
  return resolve_wikilink(index_notes(std::move(notes)), vault, current, target);
}

std::optional<fs::path> resolve_wikilink(const NoteIndex& index, const fs::path& vault,
                                         const std::optional<fs::path>& current, std::string_view target) {
  target = without_md_suffixes(trim(target));
  if (target.empty()) return current;
  if (target.starts_with("./") || target.starts_with("../"))
    return resolve_relative(vault, current, target);

  // Every match shares the target's last segment as its file name.
  const std::string lower = to_lower(target);
  const bool has_slash = lower.find('/') != std::string::npos;
  // "Work/Plan" is looked up under "plan"; its folder is checked in the loop.
  const auto same_file = index.by_file.find(std::string(last_segment(lower)));
  if (same_file == index.by_file.end()) return std::nullopt;
  const std::optional<fs::path> folder = current ? parent_folder(*current) : std::nullopt;
  const NoteEntry* best = nullptr;
  for (const std::size_t i : same_file->second) {
    const NoteEntry& note = index.notes[i];
    // "work/plan" accepts "old/work/plan" but not "homework/plan", where no '/' stands before the
    // match.
    if (has_slash && !ends_with_path(to_lower(note.name), lower)) continue;
    // The first of the smallest keeps the newest-first order among equals.
    if (!best || compare_link_candidates(folder, note.path, best->path)) best = &note;
  }
  if (!best) return std::nullopt;
  return best->path;
}

bool wikilink_found(const NoteIndex& index, const fs::path& vault, const std::optional<fs::path>& current,
                    std::string_view name) {
  // Without a folder any note of that name will do, so the lookup answers without ranking the
  // candidates.
  if (name.find('/') == std::string_view::npos) return index.by_file.contains(to_lower(name));
  return resolve_wikilink(index, vault, current, name).has_value();
}

}  // namespace vesk
