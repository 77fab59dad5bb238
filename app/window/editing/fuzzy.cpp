/*
 * Queries and candidates are turned into arrays of characters once, so that matching compares them
 * without decoding again. fuzzy_match walks the query through the lower-cased candidate, adds up a
 * score and records character positions. The markup functions count characters the same way, which
 * lets those positions pick out letters in the original UTF-8 text.
 */
#include "app/window/editing/fuzzy.hpp"

#include <glib.h>

#include <algorithm>

#include "core/unicode.hpp"

namespace vesk {

namespace {

std::u32string characters(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += decode_utf8(s, i);
  return out;
}

bool alphanumeric(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)); }

}  // namespace

FuzzyQuery fuzzy_query(std::string_view query) {
  FuzzyQuery q;
  // Taken from the raw query: a query of spaces is not empty, yet has no characters to find, so it
  // matches with only the length penalty.
  q.empty = query.empty();
  for (char32_t c : characters(to_lower(query)))
    if (!is_white_space(c)) q.chars += c;
  return q;
}

FuzzyCandidate fuzzy_candidate(std::string_view candidate) { return fuzzy_candidate(candidate, to_lower(candidate)); }

FuzzyCandidate fuzzy_candidate(std::string_view candidate, std::string_view lower) {
  FuzzyCandidate c;
  c.chars = characters(candidate);
  c.lower = characters(lower);
  c.matchable = c.chars.size() == c.lower.size();
  const auto slash = c.chars.rfind(U'/');
  c.name_start = slash == std::u32string::npos ? 0 : slash + 1;
  return c;
}

std::optional<FuzzyMatch> fuzzy_match(const FuzzyQuery& query, const FuzzyCandidate& candidate) {
  if (query.empty) return FuzzyMatch{};
  // A character whose lower case is longer would shift every position.
  if (!candidate.matchable) return std::nullopt;
  const std::u32string& c = candidate.chars;
  const std::u32string& l = candidate.lower;
  FuzzyMatch match;
  match.positions.reserve(query.chars.size());
  std::size_t j = 0;
  std::optional<std::size_t> previous;
  for (char32_t q : query.chars) {
    // Takes the first hit and never goes back: "ab" in "a-ab" matches 0 and 3, scoring 9, though
    // the run at 2 and 3 would give 13.
    const auto k = l.find(q, j);
    if (k == std::u32string::npos) return std::nullopt;
    match.score += 1;
    if (previous && *previous + 1 == k) match.score += 4;
    // The original characters are tested here, at the same index as in the lower-cased ones.
    if (k == 0 || !alphanumeric(c[k - 1])) match.score += 3;
    if (k >= candidate.name_start) match.score += 2;
    match.positions.push_back(k);
    previous = k;
    j = k + 1;
  }
  // One point off per full 12 characters, so 30 characters cost 2.
  match.score -= static_cast<std::int32_t>(c.size() / 12);
  return match;
}

std::optional<FuzzyMatch> fuzzy_match(std::string_view query, std::string_view candidate) {
  return fuzzy_match(fuzzy_query(query), fuzzy_candidate(candidate));
}

std::string markup_matches(std::string_view text, const std::vector<std::size_t>& positions,
                           std::string_view accent, const std::optional<MarkupDim>& dim) {
  std::string out;
  std::size_t index = 0;
  for (std::size_t i = 0; i < text.size(); ++index) {
    const std::size_t start = i;
    decode_utf8(text, i);
    // Escaping each character separately keeps `index` right when '&' grows into an entity.
    char* escaped = g_markup_escape_text(text.data() + start, static_cast<gssize>(i - start));
    if (std::find(positions.begin(), positions.end(), index) != positions.end())
      out += "<span foreground=\"" + std::string(accent) + "\" weight=\"bold\">" + escaped + "</span>";
    else if (dim && index < dim->limit)
      out += "<span foreground=\"" + dim->colour + "\">" + escaped + "</span>";
    else
      out += escaped;
    g_free(escaped);
  }
  return out;
}

std::string match_markup(std::string_view name, const std::vector<std::size_t>& positions,
                         std::string_view accent, std::string_view faint) {
  const auto slash = name.rfind('/');
  std::optional<MarkupDim> dim;
  // The limit counts characters, slash included: "Été/a" gives 4, not 6 bytes.
  if (slash != std::string_view::npos)
    dim = MarkupDim{characters(name.substr(0, slash + 1)).size(), std::string(faint)};
  return markup_matches(name, positions, accent, dim);
}

}  // namespace vesk
