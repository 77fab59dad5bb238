// Wikilink completion, the parts that decide: the query typed after "[[",
// the candidate rows, and where the popup goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/rendered_doc.hpp"
#include "app/window/editing/note_choices.hpp"

namespace vesk {

struct CompletionQuery {
  std::string text;          // after the last "[["
  std::int32_t start = 0;    // characters from the taken text's start to just after that "[["
  bool operator==(const CompletionQuery&) const = default;
};

// `before` is the text from the line's (or the edited region's) start to the
// cursor. None unless it holds "[[" followed by a query without '[', ']' or
// '|', in which a '#' may stand only first.
std::optional<CompletionQuery> find_completion_query(std::string_view before);

struct CompletionCandidate {
  std::string label;  // Pango markup
  std::int32_t score = 0;
  std::string insert;
};

inline constexpr std::size_t MAX_COMPLETIONS = 8;

// Headings for a query starting with '#', else notes (newest first; none
// without a vault): ordered by score unless the query is empty, at most 8.
std::vector<CompletionCandidate> completion_candidates(std::string_view query, const std::vector<Heading>& headings,
                                                       const NoteChoices* notes, std::string_view accent,
                                                       std::string_view faint);

struct PopupPlace {
  int start = 0;  // margins within the overlay
  int top = 0;
  bool operator==(const PopupPlace&) const = default;
};

// Below the cursor's line when the rows fit, else above; kept inside the width.
PopupPlace popup_place(int x, int y, int line_height, int rows, int width, int height);

}  // namespace vesk
