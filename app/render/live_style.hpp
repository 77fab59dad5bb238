// Styling the Markdown source shown while editing, so it still reads like the
// note: headings large, emphasis slanted, code coloured, punctuation faint.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/highlight/highlight.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"

namespace vesk {

// The colours of fenced code found by earlier restyles, by language and
// code: a restyle highlights again only the blocks whose code changed.
class CodeColourMemo {
 public:
  const std::vector<HighlightSpan>& spans(std::string_view language, std::string_view code);
  // Forgets the code not asked for since the last call.
  void next_round();

 private:
  std::unordered_map<std::string, std::vector<HighlightSpan>> earlier_, now_;
};

// One restyle: the region's text and where it stands in the buffer.
struct StyleContext {
  GtkTextBuffer* buffer = nullptr;
  const TagSet* tags = nullptr;
  std::string_view text;
  std::int32_t base = 0;            // buffer char offset of the region start
  std::vector<std::int32_t> chars;  // byte -> char index; empty for ASCII text
  // Gathered while styling and put on at once: many on one line would cost
  // the line's length each.
  mutable std::vector<TagRun> runs;
  CodeColourMemo* colours = nullptr;  // none: every block highlighted afresh

  std::int32_t char_at(std::size_t byte) const {
    return chars.empty() ? static_cast<std::int32_t>(byte) : chars[byte];
  }
};

StyleContext make_style_context(GtkTextBuffer* buffer, const TagSet& tags, std::string_view text,
                                std::int32_t base);

// The tags that style `ctx.text`, as runs in the buffer (a line keeps at
// most MAX_RUNS_PER_LINE of them).
std::vector<TagRun> source_style_runs(const StyleContext& ctx);

// Styles `ctx.text` with tags, assuming no tags are on it yet. A crowded
// line's text changes meanwhile (see retag): the caller keeps its handlers out.
void style_source(const StyleContext& ctx);

// Parts of style_source: they gather runs into `ctx.runs`.
void apply_tag_bytes(const StyleContext& ctx, std::string_view tag, std::size_t start, std::size_t end);
void style_fenced_source(const StyleContext& ctx, std::size_t start, std::size_t end,
                         std::optional<std::string_view> language);

}  // namespace vesk
