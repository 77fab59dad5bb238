// Fuzzy matching of switcher and completion rows: a greedy, case-insensitive
// subsequence match that rewards runs, word starts and the file-name part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct FuzzyMatch {
  std::int32_t score = 0;
  std::vector<std::size_t> positions;  // character indices into the candidate
  bool operator==(const FuzzyMatch&) const = default;
};

struct MarkupDim {
  std::size_t limit;  // characters below this index are dimmed
  std::string colour;
};

std::optional<FuzzyMatch> fuzzy_match(std::string_view query, std::string_view candidate);
std::string markup_matches(std::string_view text, const std::vector<std::size_t>& positions,
                           std::string_view accent, const std::optional<MarkupDim>& dim);
// The folder part of a note name (up to its last '/') dimmed.
std::string match_markup(std::string_view name, const std::vector<std::size_t>& positions,
                         std::string_view accent, std::string_view faint);

}  // namespace vesk
