#include "app/render/source_map.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "app/edit/edit_text.hpp"

namespace vesk {
namespace {

// The last noted character of the block at or before `click`.
std::optional<SourceAnchor> anchor_before(const RenderedDoc& doc, const Block& b, std::int32_t click) {
  const auto& anchors = doc.anchors;
  auto it = std::upper_bound(anchors.begin(), anchors.end(), click,
                             [](std::int32_t c, const SourceAnchor& a) { return c < a.buffer_offset; });
  if (it == anchors.begin()) return std::nullopt;
  const SourceAnchor& a = *std::prev(it);
  if (a.buffer_offset < b.buffer_start || a.source_offset < b.source_start || a.source_offset > b.source_end)
    return std::nullopt;
  return a;
}

// Bytes of the edit text in source bytes [from, to): "\r\n" count as one.
std::size_t edit_text_length(std::string_view note, std::uint64_t from, std::uint64_t to) {
  const std::string_view part = note.substr(from, to - from);
  std::size_t n = part.size();
  for (std::size_t i = part.find("\r\n"); i != std::string_view::npos; i = part.find("\r\n", i + 2)) --n;
  return n;
}

std::string visible_text(GtkTextBuffer* buffer, std::int32_t from, std::int32_t to) {
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
  char* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace

std::size_t click_source_offset(GtkTextBuffer* buffer, const RenderedDoc& doc, std::string_view note,
                                std::size_t block, std::int32_t click, std::optional<std::int32_t> block_start) {
  if (block >= doc.blocks.size()) return 0;
  const Block& b = doc.blocks[block];
  if (b.source_start > note.size()) return 0;
  const std::string_view written = note.substr(b.source_start, b.source_end - b.source_start);
  const std::uint64_t end = b.source_start + trailing_breaks_start(written);
  // Offsets of the rendering, moved to where the block is now.
  const std::int32_t moved = block_start.value_or(b.buffer_start) - b.buffer_start;
  click = std::max(click - moved, b.buffer_start);
  const auto anchor = anchor_before(doc, b, click);
  const std::int32_t from = anchor ? anchor->buffer_offset : b.buffer_start;
  const std::string rendered = visible_text(buffer, from + moved, click + moved);
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, click + moved);
  const char32_t clicked = gtk_text_iter_get_char(&at);
  // The walk reads the source from the known byte on, and never further
  // than it looks ahead for each rendered character: a click in a long block
  // converts only that much of it.
  const std::uint64_t start = anchor ? std::min(anchor->source_offset, end) : b.source_start;
  std::uint64_t reach = 160 * (g_utf8_strlen(rendered.data(), static_cast<gssize>(rendered.size())) + 2);
  if (!anchor) {
    // The opening markup's line.
    const std::size_t line = note.substr(start, end - start).find('\n');
    reach += line == std::string_view::npos ? end - start : line + 1;
  }
  const std::uint64_t stop = std::min(end, start + reach * 4);  // characters, as bytes
  const std::string source = to_lf(note.substr(start, stop - start));
  const std::size_t before = edit_text_length(note, b.source_start, start);
  return before + click_to_source(source, anchor ? std::optional<std::size_t>(0) : std::nullopt, rendered, clicked);
}

}  // namespace vesk
