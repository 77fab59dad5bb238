// app/highlight: code highlighting: languages, grammars, the per-line and the
// tree-sitter highlighters. May use app/style and below.
//
// Code highlighting: a text and a language name become byte spans, each with
// one entry of HIGHLIGHT_NAMES, which become "syn:" tags in a buffer.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"

namespace vesk {

struct HighlightSpan {
  uint64_t start = 0;  // byte offsets into the highlighted text, end exclusive
  uint64_t end = 0;
  uint64_t highlight = 0;  // index into HIGHLIGHT_NAMES

  bool operator==(const HighlightSpan&) const = default;
};

// Never fails: an unknown language, a query that does not compile, a grammar
// the runtime refuses or a parse that stops give the spans found so far.
std::vector<HighlightSpan> highlight_code(std::string_view language, std::string_view text);

// Tags `text`, which stands in `buffer` at character offset `base`, with the
// "syn:" tag of each span, in list order.
void apply_highlight_spans(GtkTextBuffer* buffer, const TagSet& tags, int base,
                           std::string_view text, const std::vector<HighlightSpan>& spans);

// The same tags as runs, for insert_tagged; on a line of more than
// MAX_RUNS_PER_LINE runs, those past it are left out.
std::vector<TagRun> highlight_runs(const TagSet& tags, int base, std::string_view text,
                                   const std::vector<HighlightSpan>& spans);

// The index of a highlight name; an unknown name ends the process.
uint64_t highlight_index(std::string_view name);

// How many highlight configurations the process has built (or tried to):
// each language name is tried once, whichever thread meets it first.
size_t highlight_configs_built();

}  // namespace vesk
