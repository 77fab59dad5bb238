/*
 * Decides which rows the switcher lists for a query and a mode, without touching a widget.
 * plan_switcher calls the section functions in display order; they match their candidates, add a
 * header once there is something to put under it, and pass the rows to a shared Builder. The
 * Builder remembers the best scoring row on the way, so the sections keep their fixed order while
 * the selection can fall in any of them. Row indexes count the headers too, because they must
 * match positions in the list box.
 */
#include "app/window/switcher/switcher_rows.hpp"

#include <glib.h>

#include <algorithm>

#include "app/window/editing/fuzzy.hpp"
#include "app/window/switcher/commands.hpp"
#include "core/notes.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

constexpr std::size_t MAX_NOTES = 40;
constexpr std::size_t MAX_RECENT_EVERYTHING = 8;
constexpr std::size_t MAX_HEADINGS = 8;
// Very low, so the row that creates a note gives way to any higher scoring match in any section,
// yet is still selected when it stands alone.
constexpr std::int32_t NEW_NOTE_SCORE = -1073741824;

struct Builder {
  std::vector<SwitcherItem> items;
  std::optional<std::pair<std::int32_t, std::size_t>> best;  // score, row index

  void header(std::string text) { items.push_back({std::move(text), {}, SwitcherRow{SwitcherRow::Header{}}}); }
  void item(std::int32_t score, std::string markup, std::string kind, SwitcherRow row) {
    // The size before the push is the new row's index. Only a strictly higher score replaces the
    // best, so the earlier row wins a tie.
    if (!best || score > best->first) best = {score, items.size()};
    items.push_back({std::move(markup), std::move(kind), std::move(row)});
  }
};

template <class T>
struct Scored {
  // Points into the inputs, which must outlive it; add_notes also works out the note's index from
  // this pointer.
  const T* entry;
  FuzzyMatch match;
};

template <class T>
void sort_by_score(std::vector<Scored<T>>& v) {
  // Stable, so equal scores keep their incoming order: newest first for notes, document order for
  // headings.
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.match.score > b.match.score; });
}

// Needed for text typed by the user: a title such as "a < b" would otherwise break the row's
// markup. The length is passed because a view need not end in a zero byte.
std::string escaped(std::string_view text) {
  char* e = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out = e;
  g_free(e);
  return out;
}

std::string_view last_part(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Level 1 gets no indent and level 3 gets four spaces. Level 0 is raised to 1, as a negative count
// would turn into a huge string size.
std::string indent(std::uint8_t level) { return std::string(2 * (std::max<std::uint8_t>(level, 1) - 1), ' '); }

void add_templates(Builder& b, const SwitcherInputs& in, std::optional<std::size_t>& preferred) {
  if (auto m = fuzzy_match(in.query, "Blank note")) {
    b.header("New note");
    // Read after the header and before the item is added, so it is the blank note's own index. If
    // the last template is no longer listed, preferred stays empty and plan_switcher takes the
    // first item.
    if (!in.last_template) preferred = b.items.size();
    b.item(m->score, markup_matches("Blank note", m->positions, in.accent, std::nullopt), "title only",
           SwitcherRow{SwitcherRow::Template{}});
  }
  bool first = true;
  for (const auto& t : in.templates) {
    auto m = fuzzy_match(in.query, t.name);
    if (!m) continue;
    if (first) b.header("Templates");
    first = false;
    if (in.last_template && *in.last_template == t.path) preferred = b.items.size();
    b.item(m->score, markup_matches(t.name, m->positions, in.accent, std::nullopt), "",
           SwitcherRow{SwitcherRow::Template{t.path}});
  }
}

// Notes are named without ".md": a query that is a file name, extension and
// all, looks for the name, as the command line does.
std::string_view note_query(std::string_view query) {
  const std::string_view trimmed = trim(query);
  const std::string_view name = without_md_suffixes(trimmed);
  // "Plan.md" looks for "Plan". When no suffix was cut, or nothing would be left, the query is
  // used just as typed.
  return name.size() < trimmed.size() && !trim(name).empty() ? name : query;
}

void add_notes(Builder& b, const SwitcherInputs& in) {
  const NoteChoices& notes = *in.notes;
  const FuzzyQuery query = fuzzy_query(note_query(in.query));
  std::vector<Scored<NoteEntry>> matches;
  for (std::size_t i = 0; i < notes.notes.size(); ++i)
    if (auto m = fuzzy_match(query, notes.names[i])) matches.push_back({&notes.notes[i], std::move(*m)});
  std::size_t cap = MAX_NOTES;
  if (!in.query.empty()) {
    // Only a typed query is ranked; with an empty one the notes stay newest first.
    sort_by_score(matches);
    if (!matches.empty()) b.header("Notes");
  } else {
    if (in.mode == SwitcherMode::Everything) cap = MAX_RECENT_EVERYTHING;
    if (!matches.empty()) b.header("Recent notes");
  }
  for (std::size_t i = 0; i < matches.size() && i < cap; ++i) {
    const auto& [note, m] = matches[i];
    b.item(m.score, match_markup(note->name, m.positions, in.accent, in.faint), "",
           SwitcherRow{SwitcherRow::Note{note->path}});
  }

  const std::string key = new_note_key(in.query);
  // An empty key, or one that ends in a slash such as "work/", names no note to create.
  if (key.empty() || key.back() == '/') return;
  // Goes through all matches, also those beyond the cap, so a note that is not shown still
  // prevents the offer to create it.
  for (const auto& s : matches) {
    const std::string& name = notes.lower_names[static_cast<std::size_t>(s.entry - notes.notes.data())];
    // The folder may be left out: typing "plan" finds "work/plan" and adds no "New" section.
    if (name == key || last_part(name) == key) return;
  }
  const std::string title{trim(in.query)};
  b.header("New");
  b.item(NEW_NOTE_SCORE, "Create note <b>" + escaped(title) + "</b>", "", SwitcherRow{SwitcherRow::NewNote{title}});
}

void add_headings(Builder& b, const SwitcherInputs& in) {
  // The mixed list without a query leaves headings out, so recent notes are followed directly by
  // the commands.
  if (in.mode == SwitcherMode::Everything && in.query.empty()) return;
  std::vector<Scored<Heading>> matches;
  for (const auto& h : in.headings)
    if (auto m = fuzzy_match(in.query, h.text)) matches.push_back({&h, std::move(*m)});
  // The mixed list shows the best eight by score. The outline keeps every match in document order,
  // so its indents still show the structure.
  if (in.mode == SwitcherMode::Everything) {
    sort_by_score(matches);
    if (matches.size() > MAX_HEADINGS) matches.resize(MAX_HEADINGS);
  }
  if (!matches.empty()) b.header("In this note");
  for (const auto& [h, m] : matches)
    b.item(m.score, indent(h->level) + markup_matches(h->text, m.positions, in.accent, std::nullopt),
           "h" + std::to_string(h->level), SwitcherRow{SwitcherRow::Heading{h->offset}});
}

// Matching commands stay in table order, and none are cut off.
void add_commands(Builder& b, const SwitcherInputs& in) {
  bool first = true;
  for (const auto& c : COMMANDS) {
    auto m = fuzzy_match(in.query, c.name);
    if (!m) continue;
    if (first) b.header("Commands");
    first = false;
    b.item(m->score, markup_matches(c.name, m->positions, in.accent, std::nullopt), std::string(c.shortcut),
           SwitcherRow{SwitcherRow::Command{c.id}});
  }
}

}  // namespace

std::string new_note_key(std::string_view query) { return to_lower(without_md_suffixes(trim(query))); }

std::string_view placeholder_for(SwitcherMode mode) {
  switch (mode) {
    case SwitcherMode::Everything: return "Jump to a note, heading or command";
    case SwitcherMode::Notes: return "Open a note";
    case SwitcherMode::Headings: return "Jump to a heading";
    case SwitcherMode::Templates: return "Start the note from a template";
  }
  return {};
}

SwitcherPlan plan_switcher(const SwitcherInputs& in) {
  Builder b;
  std::optional<std::size_t> preferred;
  if (in.mode == SwitcherMode::Templates) {
    add_templates(b, in, preferred);
  } else {
    if (in.mode != SwitcherMode::Headings && in.notes) add_notes(b, in);
    if (in.mode != SwitcherMode::Notes) add_headings(b, in);
    if (in.mode == SwitcherMode::Everything) add_commands(b, in);
  }
  SwitcherPlan plan;
  // Scores decide only when something was typed. For a blank query the preferred template comes
  // first, then the first row that is not a header.
  if (b.best && !trim(in.query).empty()) {
    plan.selected = b.best->second;
  } else if (preferred) {
    plan.selected = preferred;
  } else {
    const auto first = std::find_if(b.items.begin(), b.items.end(), [](const auto& i) { return !i.row.is_header(); });
    if (first != b.items.end()) plan.selected = static_cast<std::size_t>(first - b.items.begin());
  }
  // No best row means that no item was added at all. The header comes after the selection was
  // settled, so selected stays empty in that case.
  if (!b.best) b.header("No matches");
  plan.items = std::move(b.items);
  return plan;
}

}  // namespace vesk
