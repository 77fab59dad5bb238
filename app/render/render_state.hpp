// The renderer's working state for one call, shared by the rules of each
// construct (blocks, inline text, lists and callouts, tables, code and front matter).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/highlight/highlight.hpp"
#include "app/highlight/highlight_pool.hpp"
#include "app/render/rendered_doc.hpp"
#include "app/render/table.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"
#include "markdown/parser.hpp"

namespace vesk {

struct ListEntry {
  bool ordered = false;
  uint64_t next = 1;
};

// Whether an open list item forms a block of its own, and where.
struct ItemEntry {
  enum class Kind { None, Open, Pushed };
  Kind kind = Kind::None;
  int32_t buffer_start = 0;
  uint64_t source_start = 0;
  std::size_t index = 0;  // Pushed: the item's block
  // The blocks open around the item (in item_blocks); their margin tags give
  // way to the item's own while it lasts.
  std::size_t outer_blocks = 0;
};

struct QuoteEntry {
  enum class Kind { Plain, Callout, FoldedCallout };
  Kind kind = Kind::Plain;
  std::size_t fold = 0;  // FoldedCallout: index into folds
  int32_t title_offset = 0;
  // Begun on a list item's first line, after its bullet: the item's later
  // blocks inside it stand at the item's text, like the quote's first line.
  bool on_item_line = false;
  std::size_t decoration = 0;   // a callout's, in decorations
  std::size_t folds_before = 0;  // folds when the quote began
};

// Where the bytes of a text gathered from several events came from: the
// first byte of each event, and whether its text is its source as written
// (an escape or an entity is not). Contiguous verbatim events are one run.
struct SourceRuns {
  struct Run {
    std::size_t at = 0;  // byte of the gathered text
    uint64_t source = 0;
    std::size_t length = 0;
    bool verbatim = false;
  };
  std::vector<Run> runs;  // in increasing `at`

  void add(std::size_t at, uint64_t source, std::size_t length, bool verbatim);
  // The source byte of byte `at` of the gathered text, when known.
  std::optional<uint64_t> source_of(std::size_t at) const;
  // The runs of the text left when the bytes not `kept` are taken out of it.
  SourceRuns keeping(const std::vector<bool>& kept) const;
};

// Whether an event's text is exactly the source bytes of its range.
bool verbatim_text(const md::Event& e);

struct CodeBlockState {
  std::string info;
  std::string code;
  SourceRuns sources;
};

struct TableSpan {
  std::size_t start = 0;  // characters of the trimmed cell text
  std::size_t end = 0;
  std::size_t row = 0;
  std::size_t column = 0;
  int kind = 0;  // 0 strong, 1 emphasis, 2 strikethrough, 3 code
};

struct TableLink {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t row = 0;
  std::size_t column = 0;
  LinkTarget target;
};

struct TableState {
  std::vector<ColumnAlign> alignments;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> current_row;
  std::string cell_text;
  // Where each finished cell's trimmed text, and the cell being read, came from.
  std::vector<std::vector<SourceRuns>> row_sources;
  std::vector<SourceRuns> current_sources;
  SourceRuns cell_sources;
  std::vector<std::pair<int, std::size_t>> open_spans;           // kind, start
  std::vector<std::tuple<std::size_t, std::size_t, int>> cell_spans;  // start, end, kind
  std::vector<TableSpan> table_spans;
  std::vector<std::pair<std::size_t, LinkTarget>> open_links;
  std::vector<std::tuple<std::size_t, std::size_t, LinkTarget>> cell_links;
  std::vector<TableLink> table_links;
  int hidden_depth = 0;  // inside a media image's alternative text
};

struct RenderState {
  RenderState(GtkTextBuffer* b, TagSet& t, std::string_view stripped)
      : buffer(b), tag_set(t), source(stripped) {}

  std::optional<std::pair<int32_t, uint64_t>> pending;
  std::vector<GtkTextTag*> tag_stack;  // the TagSet holds the references
  std::vector<ListEntry> lists;
  std::vector<ItemEntry> items;
  std::string front_matter_text;
  SourceRuns front_matter_sources;
  std::vector<QuoteEntry> quotes;
  // For each open block that places its lines (paragraph, heading, quote,
  // code block, HTML block), the margin tag it pushed as a block after a list
  // item's first line, or none.
  std::vector<GtkTextTag*> item_blocks;
  RenderedDoc doc;
  std::optional<CodeBlockState> code_block;
  std::optional<TableState> table_state;
  std::optional<std::pair<int32_t, LinkTarget>> pending_link;
  GtkTextBuffer* buffer;
  TagSet& tag_set;
  int32_t cursor = 0;  // insertion point: always the buffer's end
  // Offsets of the last two line breaks inserted (-1: none), so that line
  // starts near the cursor need no buffer walk, and of every line break
  // inserted by this render, in order.
  int32_t last_break = -1;
  int32_t break_before = -1;
  std::vector<int32_t> breaks;
  // Text and tags go into the buffer once, at the end: many small insertions
  // and tag applications cost far more than one large one. Contiguous ranges
  // of one tag are merged first.
  std::string pending_text;
  using TagRun = vesk::TagRun;
  std::vector<TagRun> tag_runs;       // the latest range of each tag, still growing
  std::vector<TagRun> finished_runs;  // ranges that no longer grow
  std::size_t runs_in_line = 0;       // ranges begun since the last line break
  // Code colours, found by `colours` while the rest goes on and applied with
  // the text.
  HighlightBatch colours;
  struct CodeColours {
    int32_t start;
    std::string code;
    std::size_t block;  // in `colours`
  };
  std::vector<CodeColours> highlights;
  // Measured widths of table cells in this render, by how they were measured
  // and what they hold (see render_table_end): notes repeat their headers
  // and short values, and shaping a cell costs far more than the lookup.
  std::unordered_map<std::string, int32_t> cell_widths;
  uint64_t depth = 0;
  uint64_t consumed_up_to = 0;
  std::optional<std::pair<uint8_t, int32_t>> heading;
  std::string heading_text;  // the heading's text so far, hidden text left out
  int32_t paragraph_start = 0;
  bool bullet_pending = false;
  bool in_done_task = false;
  bool in_footnote = false;
  bool in_front_matter = false;
  bool hard_wrapped = false;
  bool in_highlight = false;
  bool in_html_comment = false;
  bool html_block_shown = false;  // an earlier line of this HTML block showed text

  std::string_view source;  // the stripped note text
};

// Joins texts; builds strings without the temporaries of "a" + s + "b".
std::string concat(std::initializer_list<std::string_view> parts);

// Buffer characters of a text.
inline int32_t buffer_chars(std::string_view text) {
  return static_cast<int32_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

// Notes that the character about to be inserted stands for source byte
// `source` (stripped text): see SourceAnchor.
void anchor_source(RenderState& st, uint64_t source);
// The same for a character already inserted at buffer offset `at`, not
// before the last anchor.
void anchor_source_at(RenderState& st, int32_t at, uint64_t source);
// Where the content of an inline code span starts in the source, past its
// backticks and the space stripped after them.
uint64_t code_span_content(std::string_view source, const md::Event& e);

// Buffer helpers.
void apply_tag(RenderState& st, std::string_view name, int32_t start, int32_t end);
void apply_tag(RenderState& st, GtkTextTag* tag, int32_t start, int32_t end);
// Puts the pending text, tags and code colours into the buffer.
void flush_buffer(RenderState& st);
// The offset of the first line break at or after `offset` (the cursor when none).
int32_t line_end_at(const RenderState& st, int32_t offset);
// Start of the cursor's line, and of the line holding the character before it.
int32_t cursor_line_start(const RenderState& st);
// Whether the cursor's line holds `runs` styled ranges in a paragraph that
// may go on in a new line there (see render_text).
bool crowded_line(const RenderState& st, std::size_t runs);
// Whether the cursor's line of a paragraph that may go on in a new line is
// past MAX_CHARS_PER_LINE.
bool long_line(const RenderState& st);
int32_t last_line_start(const RenderState& st);
bool cursor_at_line_start(const RenderState& st);
// Applies `name` from the start of the line holding the character before the
// cursor up to that character (the last line, its line break excluded).
void tag_last_line(RenderState& st, std::string_view name);

void insert_styled(RenderState& st, std::string_view text, std::initializer_list<std::string_view> extra);
void push_tag(RenderState& st, std::string_view name);
void remove_tag(RenderState& st, std::string_view name);
void remove_stack_tag(RenderState& st, GtkTextTag* tag);

// The block rule.
void open_block(RenderState& st, uint64_t source_start);
void close_block(RenderState& st, uint64_t source_end);
// The block's inclusive buffer end: empty blocks get end = start - 1, so that
// no query finds them at the next block's first character.
int32_t block_buffer_end(const RenderState& st, int32_t buffer_start);

bool skipped_by_callout(const RenderState& st, const md::Event& e);

// Inline text (render_inline.cpp).
void render_text(RenderState& st, const md::Event& e);
void render_code(RenderState& st, const md::Event& e);
void render_html(RenderState& st, const md::Event& e);
void render_link_start(RenderState& st, const md::Event& e);
void render_link_end(RenderState& st);
void render_image_start(RenderState& st, const md::Event& e);
void render_image_end(RenderState& st);
void render_footnote_reference(RenderState& st, const md::Event& e);
LinkTarget link_target_of(const md::Event& e);
// An image or file shown by its destination rather than embedded as a note.
bool is_media(const LinkTarget& target);

// Lists, tasks, quotes and callouts (render_lists.cpp).
// Ends the line of an item's text, with "li", when another block of the item
// follows it: a tight item has no paragraph end to do that.
void break_item_line(RenderState& st);
void insert_list_marker(RenderState& st);
void mark_box_bottom(RenderState& st, int32_t offset);
void mark_box_bottom_before(RenderState& st);
void render_list_start(RenderState& st, const md::Event& e);
void render_list_end(RenderState& st);
void render_item_start(RenderState& st, const md::Event& e);
void render_item_end(RenderState& st, const md::Event& e);
void render_task_marker(RenderState& st, const md::Event& e);
void render_quote_start(RenderState& st, const md::Event& e);
void render_quote_end(RenderState& st, const md::Event& e);
// A block that begins after the first line of the innermost list item:
// pixels from the item's text to where the same block stands outside lists
// (the item's indent, without any quote's); none for other blocks.
std::optional<int32_t> item_block_indent(const RenderState& st);
// Opens and closes a block that places its lines: after an item's first line
// it stands at the item's text, with the margins of `kind` (a quote's: Text,
// as if already inside it).
void open_item_block(RenderState& st, ItemBlock kind, bool is_quote = false);
void close_item_block(RenderState& st);
// Whether a quote or callout holds the blocks after a list item's first
// line (one begun on that line, after the bullet, does not move them).
bool quoted_item_blocks(const RenderState& st);
// Where the box of a code block or callout starting now begins, right of the
// reading margin (Decoration::indent): 0 outside list items.
int32_t item_box_indent(const RenderState& st);

// Tables (render_table.cpp). The table_* rules return false when no table is open.
// The style spans of one cell, among a table's (which are in cell order).
std::span<const TableSpan> cell_spans_of(const std::vector<TableSpan>& spans, std::size_t row,
                                         std::size_t column);
// Prepares `layout` to measure one cell: the base font (bold in the header
// row) with the cell's style spans (those of other cells are passed over) as
// attributes.
void layout_table_cell(std::span<const TableSpan> spans, PangoLayout* layout, const PangoFontDescription* base,
                       std::size_t row, std::size_t column, double font_px, std::string_view text);
void render_table_start(RenderState& st, const md::Event& e);
void render_table_end(RenderState& st, const md::Event& e);
void table_cell_end(TableState& t);
void table_row_end(TableState& t);
bool table_text(RenderState& st, const md::Event& e);
bool table_code(RenderState& st, const md::Event& e);
bool table_inline_html(RenderState& st, const md::Event& e);
bool table_footnote_reference(RenderState& st, const md::Event& e);
bool table_style(RenderState& st, int kind, bool start);
bool table_link(RenderState& st, const md::Event& e, bool start);
bool table_image(RenderState& st, const md::Event& e, bool start);

// Code blocks, rules, footnotes and front matter (render_blocks.cpp).
void render_code_block_start(RenderState& st, const md::Event& e);
void render_code_block_end(RenderState& st, const md::Event& e);
void render_rule(RenderState& st, const md::Event& e);
void render_footnote_start(RenderState& st, const md::Event& e);
void render_footnote_end(RenderState& st, const md::Event& e);
void render_front_matter_start(RenderState& st, const md::Event& e);
void render_front_matter_end(RenderState& st, const md::Event& e);

}  // namespace vesk
