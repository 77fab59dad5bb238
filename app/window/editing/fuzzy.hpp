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

// A query made ready for matching against many candidates.
struct FuzzyQuery {
  bool empty = true;     // no bytes at all: everything matches with score 0
  std::u32string chars;  // lower-cased, white space left out
};

// A candidate made ready for matching against many queries.
struct FuzzyCandidate {
  std::u32string chars, lower;  // its characters, and theirs lower-cased
  std::size_t name_start = 0;   // just after its last '/'
  bool matchable = false;       // lower-casing keeps its length
};

FuzzyQuery fuzzy_query(std::string_view query);
FuzzyCandidate fuzzy_candidate(std::string_view candidate);
// The same, given the candidate already lower-cased.
FuzzyCandidate fuzzy_candidate(std::string_view candidate, std::string_view lower);

std::optional<FuzzyMatch> fuzzy_match(const FuzzyQuery& query, const FuzzyCandidate& candidate);
std::optional<FuzzyMatch> fuzzy_match(std::string_view query, std::string_view candidate);
std::string markup_matches(std::string_view text, const std::vector<std::size_t>& positions,
                           std::string_view accent, const std::optional<MarkupDim>& dim);
// The folder part of a note name (up to its last '/') dimmed.
std::string match_markup(std::string_view name, const std::vector<std::size_t>& positions,
                         std::string_view accent, std::string_view faint);

}  // namespace vesk
