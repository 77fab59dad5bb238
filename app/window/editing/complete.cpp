/*
 * Works out what the wikilink popup offers and where it stands, without touching a widget or
 * keeping state. find_completion_query cuts the query from the text before the cursor,
 * completion_candidates matches it against headings or notes, and popup_place computes the margins
 * from the cursor position and row count.
 */
#include "app/window/editing/complete.hpp"

#include <glib.h>

#include <algorithm>

#include "app/window/editing/fuzzy.hpp"

namespace vesk {

namespace {

std::string_view file_part(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::int32_t char_count(std::string_view s) {
  return static_cast<std::int32_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

}  // namespace

std::optional<CompletionQuery> find_completion_query(std::string_view before) {
  // Searching from the end finds the link being typed: "[[a]] [[b" gives "b". After a closed link
  // the query holds a ']' and is refused.
  const auto open = before.rfind("[[");
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view query = before.substr(open + 2);
  if (query.find_first_of("[]|") != std::string_view::npos) return std::nullopt;
  const auto hash = query.find('#');
  if (hash != std::string_view::npos && hash != 0) return std::nullopt;
  // The start counts characters, not bytes: for "é [[ab" it is 4, though the query begins at byte
  // 5.
  return CompletionQuery{std::string(query), char_count(before.substr(0, open + 2))};
}

std::vector<CompletionCandidate> completion_candidates(std::string_view query, const std::vector<Heading>& headings,
                                                       const NoteChoices* notes, std::string_view accent,
                                                       std::string_view faint) {
  std::vector<CompletionCandidate> out;
  if (query.starts_with('#')) {
    for (const auto& h : headings) {
      auto m = fuzzy_match(query.substr(1), h.text);
      if (!m) continue;
      // Indents two spaces per level below the first, so level 3 gets 4. Level 0 is raised to 1 to
      // keep the count from going negative.
      out.push_back({std::string(2 * (std::max<std::uint8_t>(h.level, 1) - 1), ' ') +
                         markup_matches(h.text, m->positions, accent, std::nullopt),
                     m->score, "#" + h.text});
    }
  } else if (notes) {
    // Only the rows shown get their markup: a short query matches most notes.
    const FuzzyQuery q = fuzzy_query(query);
    // Keeps each note's index, which also addresses the parallel `names` and `same_file` lists.
    std::vector<std::pair<std::size_t, FuzzyMatch>> matches;
    for (std::size_t i = 0; i < notes->notes.size(); ++i)
      if (auto m = fuzzy_match(q, notes->names[i])) matches.emplace_back(i, std::move(*m));
    // A stable sort leaves equal scores in their given order.
    if (!query.empty())
      std::stable_sort(matches.begin(), matches.end(),
                       [](const auto& a, const auto& b) { return a.second.score > b.second.score; });
    if (matches.size() > MAX_COMPLETIONS) matches.resize(MAX_COMPLETIONS);
    for (const auto& [i, m] : matches) {
      const std::string& name = notes->notes[i].name;
      // The bare file name is inserted only when its count is 1; otherwise the full name tells the
      // notes apart.
      const bool unique = notes->same_file[i] == 1;
      out.push_back({match_markup(name, m.positions, accent, faint), m.score,
                     std::string(unique ? file_part(name) : std::string_view(name))});
    }
    return out;
  }
  if (!query.empty())
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
  if (out.size() > MAX_COMPLETIONS) out.resize(MAX_COMPLETIONS);
  return out;
}

PopupPlace popup_place(int x, int y, int line_height, int rows, int width, int height) {
  PopupPlace p;
  // With y 100, line height 20, 4 rows and height 400, 260 fits within 364 and top is 126. At y
  // 300 the sum is 460, so the popup goes above, at 160.
  if (y + line_height + 30 * rows + 20 <= height - 36)
    p.top = y + line_height + 6;
  else
    p.top = std::max(y - 30 * rows - 20, 8);
  // The inner max keeps the right-hand limit at 8 or more, so a width of 300 gives 8 rather than a
  // negative margin.
  p.start = std::min(std::max(x - 14, 8), std::max(width - 388, 8));
  return p;
}

}  // namespace vesk
