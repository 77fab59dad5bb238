// Highlighting over the tree-sitter C API: one immutable configuration per
// language (grammar, compiled query, capture mapping, predicates), and a
// highlighter that walks the query's captures into a flat span stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/highlight/highlight.hpp"

struct TSLanguage;
struct TSQuery;
typedef struct _GRegex GRegex;

namespace vesk {

// A text predicate of one pattern: #eq?, #match?, #any-of? and their not- forms.
struct TextPredicate {
  enum class Kind { eq_text, eq_capture, match, any_of } kind;
  bool negated = false;
  uint32_t capture = 0;
  uint32_t other_capture = 0;       // eq_capture
  std::string text;                 // eq_text
  GRegex* regex = nullptr;          // match; owned by the configuration
  std::vector<std::string> values;  // any_of
};

struct HighlightConfig {
  HighlightConfig() = default;
  HighlightConfig(const HighlightConfig&) = delete;
  HighlightConfig& operator=(const HighlightConfig&) = delete;
  ~HighlightConfig();

  const TSLanguage* language = nullptr;
  TSQuery* query = nullptr;
  // Per capture id: the index into HIGHLIGHT_NAMES, or none.
  std::vector<std::optional<uint64_t>> capture_highlights;
  // Per pattern.
  std::vector<std::vector<TextPredicate>> predicates;
  std::vector<bool> non_local;       // #is-not? local
  std::vector<bool> scope_inherits;  // #set! local.scope-inherits
  uint32_t highlights_start = 0;     // patterns before this one are locals patterns
  std::optional<uint32_t> local_scope, local_definition, local_definition_value, local_reference;
};

// The highlight a capture name maps to: the entry whose dot-separated parts
// all occur in the capture's and that has the most parts (earlier on a tie).
std::optional<uint64_t> highlight_for_capture(std::string_view capture_name);

// Null when the grammar is refused or the query (locals, then highlights)
// does not compile.
std::unique_ptr<const HighlightConfig> build_highlight_config(const TSLanguage* language,
                                                              std::string_view locals_query,
                                                              std::string_view highlights_query);

// Appends the spans of `text`: in text order, never overlapping, each with
// its innermost highlight.
void highlight_with_config(const HighlightConfig& config, std::string_view text,
                           std::vector<HighlightSpan>& out);

}  // namespace vesk
