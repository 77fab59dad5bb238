#include "app/render/render.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/highlight/highlight.hpp"
#include "app/render/comments.hpp"
#include "app/render/inline_scan.hpp"
#include "app/render/render_state.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

// Finished tag runs that go into the buffer together: a few milliseconds of
// GTK's work, and few enough runs cut at a flush to cost nothing more.
constexpr std::size_t FLUSH_RUNS = 2048;
constexpr std::size_t FLUSH_BYTES = 64 * 1024;
// Characters past which a line is long: laying it out costs the view more
// than a piece's slice.
constexpr int32_t LONG_LINE = 16384;

}  // namespace

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

void apply_tag(RenderState& st, GtkTextTag* tag, int32_t start, int32_t end) {
  if (start >= end) return;
  for (RenderState::TagRun& run : st.tag_runs) {
    if (run.tag != tag) continue;
    if (start <= run.end && end >= run.start) {
      run.start = std::min(run.start, start);
      run.end = std::max(run.end, end);
      return;
    }
    st.finished_runs.push_back(run);
    run.start = start;
    run.end = end;
    ++st.runs_in_line;
    return;
  }
  st.tag_runs.push_back({tag, start, end});
  ++st.runs_in_line;
}

// A list item's next line would lose the item's indent, and a heading would
// become two: only other paragraphs go on in a new line.
bool crowded_line(const RenderState& st, std::size_t runs) {
  return st.runs_in_line >= runs && st.items.empty() && !st.heading;
}

bool long_line(const RenderState& st) {
  return st.cursor - st.last_break > MAX_CHARS_PER_LINE && st.items.empty() && !st.heading;
}

void flush_buffer(RenderState& st) {
  std::vector<TagRun> runs = std::move(st.finished_runs);
  runs.insert(runs.end(), st.tag_runs.begin(), st.tag_runs.end());
  // The code's colours were mostly found meanwhile, and go in with the rest:
  // applied afterwards, on text already tagged, they would cost GTK more.
  for (const auto& h : st.highlights) {
    std::vector<TagRun> colours = highlight_runs(st.tag_set, h.start, h.code, st.colours.take(h.block));
    runs.insert(runs.end(), colours.begin(), colours.end());
  }
  insert_tagged(st.buffer, st.pending_text, std::move(runs));
  st.pending_text.clear();
  st.finished_runs.clear();
  st.tag_runs.clear();
  st.highlights.clear();
}

int32_t line_end_at(const RenderState& st, int32_t offset) {
  auto it = std::lower_bound(st.breaks.begin(), st.breaks.end(), offset);
  return it == st.breaks.end() ? st.cursor : *it;
}

void apply_tag(RenderState& st, std::string_view name, int32_t start, int32_t end) {
  apply_tag(st, lookup_tag(st.tag_set, name), start, end);
}

int32_t cursor_line_start(const RenderState& st) { return st.last_break + 1; }

int32_t last_line_start(const RenderState& st) {
  return st.last_break == st.cursor - 1 ? st.break_before + 1 : st.last_break + 1;
}

bool cursor_at_line_start(const RenderState& st) { return st.cursor == st.last_break + 1; }

void tag_last_line(RenderState& st, std::string_view name) {
  if (st.cursor == 0) return;
  apply_tag(st, name, last_line_start(st), st.cursor - 1);
}

namespace {

// Moves the cursor over inserted text and notes its line breaks: the
// buffer's line delimiters "\n", "\r\n", "\r" and U+2029, each noted at its
// last character.
void advance(RenderState& st, std::string_view text) {
  int32_t offset = st.cursor;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    bool ends_line = c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ||
                     (c == 0xE2 && text.substr(i, 3) == "\u2029");
    if (ends_line) {
      st.runs_in_line = 0;
      st.break_before = st.last_break;
      st.last_break = offset;
      st.breaks.push_back(offset);
    }
    ++offset;
  }
  st.cursor = offset;
}

}  // namespace

void insert_styled(RenderState& st, std::string_view text,
                   std::initializer_list<std::string_view> extra) {
  if (text.empty()) return;
  // Text taken from the note itself (a callout's title) may hold a NUL, which
  // the buffer refuses, and with it the whole batch.
  std::string valid;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    for (char c : lossy_utf8(text)) {
      if (c == '\0') {
        valid += "\ufffd";
      } else {
        valid += c;
      }
    }
    text = valid;
  }
  st.pending_text.append(text);
  if (st.heading && std::find(st.tag_stack.begin(), st.tag_stack.end(),
                              lookup_tag(st.tag_set, "hidden")) == st.tag_stack.end()) {
    st.heading_text.append(text);
  }
  int32_t start = st.cursor;
  advance(st, text);
  for (GtkTextTag* tag : st.tag_stack) apply_tag(st, tag, start, st.cursor);
  for (std::string_view name : extra) apply_tag(st, name, start, st.cursor);
  if (st.in_done_task) apply_tag(st, "done", start, st.cursor);
  // A run begun on a line break belongs to the line the break ends.
  if (st.last_break == st.cursor - 1) st.runs_in_line = 0;
}

void push_tag(RenderState& st, std::string_view name) {
  st.tag_stack.push_back(lookup_tag(st.tag_set, name));
}

void remove_tag(RenderState& st, std::string_view name) { remove_stack_tag(st, lookup_tag(st.tag_set, name)); }

void remove_stack_tag(RenderState& st, GtkTextTag* tag) {
  auto it = std::find(st.tag_stack.rbegin(), st.tag_stack.rend(), tag);
  if (it != st.tag_stack.rend()) st.tag_stack.erase(std::next(it).base());
}

void SourceRuns::add(std::size_t at, uint64_t source, std::size_t length, bool verbatim) {
  if (!runs.empty()) {
    Run& last = runs.back();
    if (last.verbatim && verbatim && last.at + last.length == at && last.source + last.length == source) {
      last.length += length;
      return;
    }
  }
  runs.push_back(Run{at, source, length, verbatim});
}

std::optional<uint64_t> SourceRuns::source_of(std::size_t at) const {
  auto it = std::upper_bound(runs.begin(), runs.end(), at, [](std::size_t a, const Run& r) { return a < r.at; });
  if (it == runs.begin()) return std::nullopt;
  const Run& r = *std::prev(it);
  if (at == r.at || (r.verbatim && at < r.at + r.length)) return r.source + (at - r.at);
  return std::nullopt;
}

SourceRuns SourceRuns::keeping(const std::vector<bool>& kept) const {
  std::vector<std::size_t> before(kept.size() + 1, 0);  // bytes kept before each one
  for (std::size_t i = 0; i < kept.size(); ++i) before[i + 1] = before[i] + (kept[i] ? 1 : 0);
  SourceRuns out;
  for (const Run& r : runs) {
    const std::size_t end = std::min(r.at + r.length, kept.size());
    if (!r.verbatim) {
      // Only its first byte is known: kept with it, or not at all.
      if (r.at < kept.size() && kept[r.at])
        out.runs.push_back(Run{before[r.at], r.source, before[end] - before[r.at], false});
      continue;
    }
    for (std::size_t i = r.at; i < end;) {
      if (!kept[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < end && kept[j]) ++j;
      out.runs.push_back(Run{before[i], r.source + (i - r.at), j - i, true});
      i = j;
    }
  }
  return out;
}

bool verbatim_text(const md::Event& e) { return e.text.size() == e.range.end - e.range.start; }

void anchor_source_at(RenderState& st, int32_t at, uint64_t source) {
  auto& anchors = st.doc.anchors;
  // A later note for the same character replaces an earlier one (a text that
  // rendered nothing).
  if (!anchors.empty() && anchors.back().buffer_offset >= at) {
    if (anchors.back().buffer_offset > at) return;
    anchors.back().source_offset = source;
    return;
  }
  anchors.push_back(SourceAnchor{at, source});
}

void anchor_source(RenderState& st, uint64_t source) { anchor_source_at(st, st.cursor, source); }

uint64_t code_span_content(std::string_view source, const md::Event& e) {
  const std::string_view span = source.substr(e.range.start, e.range.end - e.range.start);
  std::size_t n = 0;
  while (n < span.size() && span[n] == '`') ++n;
  // A space (or line end) after them was stripped when the text does not
  // start right there.
  if (!e.text.empty() && span.substr(n, e.text.size()) != e.text && n < span.size() &&
      (span[n] == ' ' || span[n] == '\n'))
    ++n;
  return e.range.start + n;
}

int32_t block_buffer_end(const RenderState& st, int32_t buffer_start) {
  return st.cursor > buffer_start ? st.cursor - 1 : buffer_start - 1;
}

void open_block(RenderState& st, uint64_t source_start) {
  if (st.depth == 0) st.pending = std::make_pair(st.cursor, source_start);
  ++st.depth;
}

void close_block(RenderState& st, uint64_t source_end) {
  uint64_t before = st.depth;
  if (st.depth > 0) --st.depth;
  if (before > 1 || !st.pending) return;
  auto [buffer_start, source_start] = *st.pending;
  st.pending.reset();
  int32_t buffer_end = block_buffer_end(st, buffer_start);
  st.doc.blocks.push_back(Block{std::nullopt, source_start, source_end, buffer_end, source_end,
                                buffer_start, buffer_end, 0});
}

bool skipped_by_callout(const RenderState& st, const md::Event& e) {
  return e.range.start < st.consumed_up_to;
}

namespace {

void paragraph_start(RenderState& st, const md::Event& e) {
  open_block(st, e.range.start);
  open_item_block(st, ItemBlock::Text);
  uint64_t from = std::max<uint64_t>(e.range.start, st.consumed_up_to);
  st.hard_wrapped = from < e.range.end && is_hard_wrapped(st.source.substr(from, e.range.end - from));
  st.paragraph_start = st.cursor;
  st.in_highlight = false;
}

void paragraph_end(RenderState& st, const md::Event& e) {
  if (st.cursor != st.paragraph_start || !cursor_at_line_start(st)) {
    apply_tag(st, st.lists.empty() ? "gap" : "li", cursor_line_start(st), st.cursor);
    insert_styled(st, "\n", {});
    if (!st.lists.empty()) st.bullet_pending = false;
  }
  st.in_highlight = false;
  close_item_block(st);
  close_block(st, e.range.end);
}

// An HTML block ends its line like a paragraph: the next block starts on a
// line of its own, with the space below the block.
void html_block_end(RenderState& st) {
  if (!cursor_at_line_start(st)) {
    apply_tag(st, st.lists.empty() ? "gap" : "li", cursor_line_start(st), st.cursor);
    insert_styled(st, "\n", {});
  }
  close_item_block(st);
}

void heading_start(RenderState& st, const md::Event& e) {
  open_block(st, e.range.start);
  open_item_block(st, ItemBlock::Text);
  uint8_t level = std::clamp<uint8_t>(e.level, 1, 6);
  push_tag(st, level == 1 ? "h1" : level == 2 ? "h2" : "h3");
  st.heading = std::make_pair(level, st.cursor);
  st.heading_text.clear();
}

void heading_end(RenderState& st, const md::Event& e) {
  if (st.heading) {
    auto [level, offset] = *st.heading;
    st.heading.reset();
    st.doc.headings.push_back(Heading{std::move(st.heading_text), offset, level});
  }
  insert_styled(st, "\n", {});
  remove_tag(st, "h1");
  remove_tag(st, "h2");
  remove_tag(st, "h3");
  close_item_block(st);
  close_block(st, e.range.end);
}

void style_start(RenderState& st, int kind) {
  if (table_style(st, kind, true)) return;
  push_tag(st, kind == 0 ? "strong" : kind == 1 ? "em" : "strike");
}

void style_end(RenderState& st, int kind) {
  if (table_style(st, kind, false)) return;
  remove_tag(st, kind == 0 ? "strong" : kind == 1 ? "em" : "strike");
}

void start_event(RenderState& st, const md::Event& e) {
  using md::Tag;
  switch (e.tag) {
    case Tag::Heading:
    case Tag::BlockQuote:
    case Tag::CodeBlock:
    case Tag::HtmlBlock:
    case Tag::Table: break_item_line(st); break;
    default: break;
  }
  switch (e.tag) {
    case Tag::Paragraph: paragraph_start(st, e); break;
    case Tag::Heading: heading_start(st, e); break;
    case Tag::BlockQuote: render_quote_start(st, e); break;
    case Tag::List: render_list_start(st, e); break;
    case Tag::Item: render_item_start(st, e); break;
    case Tag::Table: render_table_start(st, e); break;
    case Tag::CodeBlock: render_code_block_start(st, e); break;
    case Tag::FootnoteDefinition: render_footnote_start(st, e); break;
    case Tag::MetadataBlock: render_front_matter_start(st, e); break;
    case Tag::Strong: style_start(st, 0); break;
    case Tag::Emphasis: style_start(st, 1); break;
    case Tag::Strikethrough: style_start(st, 2); break;
    case Tag::Link:
      if (!table_link(st, e, true)) render_link_start(st, e);
      break;
    case Tag::Image:
      if (!table_image(st, e, true)) render_image_start(st, e);
      break;
    case Tag::HtmlBlock:
      open_item_block(st, ItemBlock::Text);
      st.html_block_shown = false;
      break;
    case Tag::TableHead:
    case Tag::TableRow:
    case Tag::TableCell: break;
  }
}

void end_event(RenderState& st, const md::Event& e) {
  using md::Tag;
  switch (e.tag) {
    case Tag::Paragraph: paragraph_end(st, e); break;
    case Tag::Heading: heading_end(st, e); break;
    case Tag::BlockQuote: render_quote_end(st, e); break;
    case Tag::List: render_list_end(st); break;
    case Tag::Item: render_item_end(st, e); break;
    case Tag::Table: render_table_end(st, e); break;
    case Tag::TableHead:
    case Tag::TableRow:
      if (st.table_state) table_row_end(*st.table_state);
      break;
    case Tag::TableCell:
      if (st.table_state) table_cell_end(*st.table_state);
      break;
    case Tag::CodeBlock: render_code_block_end(st, e); break;
    case Tag::FootnoteDefinition: render_footnote_end(st, e); break;
    case Tag::MetadataBlock: render_front_matter_end(st, e); break;
    case Tag::Strong: style_end(st, 0); break;
    case Tag::Emphasis: style_end(st, 1); break;
    case Tag::Strikethrough: style_end(st, 2); break;
    case Tag::Link:
      if (!table_link(st, e, false)) render_link_end(st);
      break;
    case Tag::Image:
      if (!table_image(st, e, false)) render_image_end(st);
      break;
    case Tag::HtmlBlock: html_block_end(st); break;
  }
}

void text_event(RenderState& st, const md::Event& e) {
  if (st.in_front_matter) {
    st.front_matter_sources.add(st.front_matter_text.size(), e.range.start, e.text.size(), verbatim_text(e));
    st.front_matter_text.append(e.text);
  } else if (st.code_block) {
    st.code_block->sources.add(st.code_block->code.size(), e.range.start, e.text.size(), verbatim_text(e));
    st.code_block->code.append(e.text);
  } else if (!table_text(st, e)) {
    render_text(st, e);
  }
}

// A line break kept inside a list item is a line separator, which breaks the
// line but not GTK's paragraph: the next line starts under the item's text,
// where the depth tag's hanging indent puts it, not at the bullet.
std::string_view kept_line_break(const RenderState& st) { return st.items.empty() ? "\n" : "\u2028"; }

void dispatch(RenderState& st, const md::Event& e) {
  using md::EventKind;
  switch (e.kind) {
    case EventKind::Start: start_event(st, e); break;
    case EventKind::End: end_event(st, e); break;
    case EventKind::Text: text_event(st, e); break;
    case EventKind::Code:
      if (!table_code(st, e)) render_code(st, e);
      break;
    case EventKind::Html: render_html(st, e); break;
    case EventKind::InlineHtml:
      if (!table_inline_html(st, e)) render_html(st, e);
      break;
    case EventKind::FootnoteReference:
      if (!table_footnote_reference(st, e)) render_footnote_reference(st, e);
      break;
    case EventKind::SoftBreak:
      if (skipped_by_callout(st, e)) break;
      if (!st.hard_wrapped)
        insert_styled(st, kept_line_break(st), {});
      else if (crowded_line(st, MAX_RUNS_PER_LINE) || long_line(st))
        insert_styled(st, "\n", {"space_break"});  // a crowded line goes on in a new one
      else
        insert_styled(st, " ", {});
      break;
    case EventKind::HardBreak:
      // A break at the end of a callout's header line would leave an empty
      // first body line: it goes with the header.
      if (!skipped_by_callout(st, e)) insert_styled(st, kept_line_break(st), {});
      break;
    case EventKind::Rule:
      break_item_line(st);
      render_rule(st, e);
      break;
    case EventKind::TaskListMarker: render_task_marker(st, e); break;
  }
}

void map_back(RenderedDoc& doc, const std::vector<CommentCut>& cuts) {
  if (cuts.empty()) return;
  CutMap map(cuts);
  // A comment at a block's end belongs to the block, unless another block
  // starts right there: then it belongs to that one, and the two never overlap.
  std::vector<uint64_t> starts;
  starts.reserve(doc.blocks.size());
  for (const Block& b : doc.blocks) starts.push_back(b.source_start);
  std::sort(starts.begin(), starts.end());
  auto map_end = [&](uint64_t end) {
    return map.to_source(end, !std::binary_search(starts.begin(), starts.end(), end));
  };
  for (Block& b : doc.blocks) {
    b.source_start = map.to_source(b.source_start, false);
    b.source_end = map_end(b.source_end);
    b.subtree_source_end = map_end(b.subtree_source_end);
  }
  for (TaskMark& t : doc.tasks) t.source_offset = map.to_source(t.source_offset, false);
  for (SourceAnchor& a : doc.anchors) a.source_offset = map.to_source(a.source_offset, false);
}

}  // namespace

struct PreparedNote::Parts {
  explicit Parts(std::string_view note)
      : stripped(strip_comments(note)), parser(stripped.text()), word_count(count_words(note)) {}

  StrippedText stripped;
  md::Parser parser;
  uint64_t word_count;
};

PreparedNote::PreparedNote(std::string_view note) : parts_(std::make_unique<Parts>(note)) {}
PreparedNote::~PreparedNote() = default;
PreparedNote::PreparedNote(PreparedNote&&) noexcept = default;
PreparedNote& PreparedNote::operator=(PreparedNote&&) noexcept = default;

struct NoteRender::Impl {
  Impl(GtkTextBuffer* buffer, TagSet& tags, std::unique_ptr<PreparedNote::Parts> prepared)
      : note(std::move(prepared)), st(buffer, tags, note->stripped.text()) {}

  std::unique_ptr<PreparedNote::Parts> note;
  RenderState st;
  int32_t first = 0;  // the buffer's end before the render
  bool done = false;
};

NoteRender::NoteRender(GtkTextBuffer* buffer, TagSet& tags, std::string_view note)
    : NoteRender(buffer, tags, PreparedNote(note)) {}

NoteRender::NoteRender(GtkTextBuffer* buffer, TagSet& tags, PreparedNote prepared) {
  for (TableTag& t : tags.table_tags) t.used = false;
  impl_ = std::make_unique<Impl>(buffer, tags, std::move(prepared.parts_));
  RenderState& st = impl_->st;
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  st.cursor = impl_->first = gtk_text_iter_get_offset(&end);
  auto is_break = [](gunichar c, gpointer) -> gboolean { return c == '\n'; };
  if (gtk_text_iter_backward_find_char(&end, is_break, nullptr, nullptr)) {
    st.last_break = gtk_text_iter_get_offset(&end);
  }
  st.doc.word_count = impl_->note->word_count;
}

NoteRender::~NoteRender() = default;

bool NoteRender::step(std::int64_t deadline) {
  RenderState& st = impl_->st;
  if (impl_->done) return true;
  const int32_t from = st.cursor;
  // Without a deadline all goes in at the end, as one: the code colours found
  // meanwhile on the highlighting thread are ready by then.
  const bool timed = deadline != INT64_MAX;
  for (unsigned n = 1;; ++n) {
    std::optional<md::Event> e = impl_->note->parser.next();
    if (!e) {
      impl_->done = true;
      break;
    }
    dispatch(st, *e);
    if (n % 64 != 0) continue;
    // Tagging costs GTK several times what finding the tags costs us: what
    // is found goes in as it grows, so that the deadline counts it too and
    // the text waiting for the buffer stays small.
    if (timed && (st.finished_runs.size() >= FLUSH_RUNS || st.pending_text.size() >= FLUSH_BYTES)) flush_buffer(st);
    // A very long line is finished in the same step: the view lays a line
    // out whole, and would do it again for each piece that made it longer.
    if (g_get_monotonic_time() >= deadline && st.cursor - st.last_break <= LONG_LINE) break;
  }
  // The runs still growing go in up to here; GTK joins them with their
  // continuation in the next piece.
  flush_buffer(st);
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(st.buffer, &a, from);
  gtk_text_buffer_get_end_iter(st.buffer, &b);
  gtk_text_buffer_apply_tag(st.buffer, lookup_tag(st.tag_set, "body"), &a, &b);
  return impl_->done;
}

RenderedDoc NoteRender::finish() {
  // Each step tagged its own text: only what the buffer held before is left.
  if (impl_->first > 0) {
    GtkTextIter a, b;
    gtk_text_buffer_get_start_iter(impl_->st.buffer, &a);
    gtk_text_buffer_get_iter_at_offset(impl_->st.buffer, &b, impl_->first);
    gtk_text_buffer_apply_tag(impl_->st.buffer, lookup_tag(impl_->st.tag_set, "body"), &a, &b);
  }
  map_back(impl_->st.doc, impl_->note->stripped.cuts());
  return std::move(impl_->st.doc);
}

const RenderedDoc& NoteRender::so_far() const { return impl_->st.doc; }

std::size_t NoteRender::decorations_settled() const {
  std::size_t settled = impl_->st.doc.decorations.size();
  for (const QuoteEntry& q : impl_->st.quotes)
    if (q.kind != QuoteEntry::Kind::Plain) settled = std::min(settled, q.decoration);
  return settled;
}

RenderedDoc render_markdown(GtkTextBuffer* buffer, TagSet& tags, std::string_view note) {
  NoteRender render(buffer, tags, note);
  while (!render.step(INT64_MAX)) {
  }
  return render.finish();
}

}  // namespace vesk
