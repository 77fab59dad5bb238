// Lists, list items as blocks, task boxes, block quotes and callouts.
#include <algorithm>

#include "app/render/callout.hpp"
#include "app/render/inline_scan.hpp"
#include "app/render/render.hpp"
#include "app/render/render_state.hpp"
#include "core/unicode.hpp"

namespace vesk {
namespace {

// Turns list, item, task box, quote and callout events into styled buffer text, and records the
// item blocks, folds, task marks and callout decorations of the document. Start events push onto
// stacks in RenderState and end events pop them, so events must arrive properly nested. A bullet
// is not drawn when its item starts: the item only sets bullet_pending, and the first content
// draws the marker or replaces it. An item outside quotes and footnotes becomes a block when its
// first nested list begins, or else when it ends. The depth below is 0 without lists and stops at
// 3, so five nested lists share the look of four.
size_t list_depth(const RenderState& st) { return st.lists.empty() ? 0 : std::min<size_t>(st.lists.size() - 1, 3); }

std::string_view depth_tag(const RenderState& st) {
  static constexpr std::string_view names[] = {"li0", "li1", "li2", "li3"};
  return names[list_depth(st)];
}

// Inside a quote or callout the depth's margins start from its text margin.
void push_depth_tags(RenderState& st) {
  static constexpr std::string_view quoted[] = {"quote_li0", "quote_li1", "quote_li2", "quote_li3"};
  push_tag(st, depth_tag(st));
  if (!st.quotes.empty()) push_tag(st, quoted[list_depth(st)]);
}

// Rebuilds the names from the current lists and quotes, so both stacks must be as they were in
// push_depth_tags; nested lists and quotes have to be popped before the item ends.
void remove_depth_tags(RenderState& st) {
  static constexpr std::string_view quoted[] = {"quote_li0", "quote_li1", "quote_li2", "quote_li3"};
  if (!st.quotes.empty()) remove_tag(st, quoted[list_depth(st)]);
  remove_tag(st, depth_tag(st));
}

bool starts_list_item(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos) return false;
  std::string_view t = line.substr(i);
  // The space is required, so "-x" and "---" do not count as items.
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') return true;
  size_t d = 0;
  while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
  // In "12. x" the digits end at d = 2 and the next two characters are ". ". Requiring d > 0
  // rejects a line that merely begins with ". ".
  return d > 0 && t.substr(d, 2) == ". ";
}

// The item's lines up to the first later line that starts another item.
std::string item_own_lines(std::string_view source) {
  std::string out;
  size_t pos = 0;
  bool first = true;
  while (pos < source.size()) {
    size_t nl = source.find('\n', pos);
    size_t end = nl == std::string_view::npos ? source.size() : nl;
    std::string_view line = source.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line carries the item's own marker, so only later lines are tested: "- a\n  b\n  -
    // c" gives "- a\n  b\n".
    if (!first && starts_list_item(line)) break;
    out.append(line);
    out.push_back('\n');
    first = false;
    pos = nl == std::string_view::npos ? source.size() : nl + 1;
  }
  return out;
}

void end_line_with_li(RenderState& st) {
  // The tag goes on before the break is inserted, because afterwards the cursor's line would be
  // the new, empty one.
  apply_tag(st, "li", cursor_line_start(st), st.cursor);
  insert_styled(st, "\n", {});
}

void push_item_block(RenderState& st, ItemEntry& entry, uint64_t source_end) {
  int32_t end = block_buffer_end(st, entry.buffer_start);
  // The block's own end and its subtree's end start out equal; render_item_end moves the subtree's
  // end once nested items are done.
  st.doc.blocks.push_back(
      Block{std::nullopt, entry.source_start, source_end, end, source_end, entry.buffer_start, end, 0});
  entry.kind = ItemEntry::Kind::Pushed;
  // An index is kept, not a pointer, since blocks of nested items are appended later and may move
  // the vector's storage.
  entry.index = st.doc.blocks.size() - 1;
}

// Renders one inline event of a callout's title; block events are left out.
// `base`: where the header text starts in the note, for the source anchors.
void render_title_event(RenderState& st, const md::Event& event, std::vector<bool>& shown, std::string_view line,
                        uint64_t title_at, uint64_t base) {
  md::Event e = event;
  e.range.start += base;
  e.range.end += base;
  // From here the ranges and title_at count from the start of the note, while `line` still counts
  // from the "[!", which is why base is subtracted again when slicing it.
  title_at += base;
  using md::EventKind;
  using md::Tag;
  const bool styled = e.tag == Tag::Strong || e.tag == Tag::Emphasis || e.tag == Tag::Strikethrough ||
                      e.tag == Tag::Link || e.tag == Tag::Image;
  if (e.kind == EventKind::End) {
    // Each styled start pushes one flag and each styled end pops one, so a style that began before
    // the title never removes a tag it did not push.
    if (!styled || shown.empty()) return;
    const bool was_shown = shown.back();
    shown.pop_back();
    if (!was_shown) return;
    switch (e.tag) {
      case Tag::Strong: remove_tag(st, "strong"); break;
      case Tag::Emphasis: remove_tag(st, "em"); break;
      case Tag::Strikethrough: remove_tag(st, "strike"); break;
      case Tag::Link: render_link_end(st); break;
      default: render_image_end(st); break;
    }
    return;
  }
  // An event belongs to the title by where it starts; only text is split when it straddles the
  // boundary.
  const bool in_title = e.range.start >= title_at;
  if (e.kind == EventKind::Start) {
    if (!styled) return;
    shown.push_back(in_title);
    if (!in_title) return;
    switch (e.tag) {
      case Tag::Strong: push_tag(st, "strong"); break;
      case Tag::Emphasis: push_tag(st, "em"); break;
      case Tag::Strikethrough: push_tag(st, "strike"); break;
      case Tag::Link: render_link_start(st, e); break;
      default: render_image_start(st, e); break;
    }
    return;
  }
  switch (e.kind) {
    case EventKind::Text:
      if (in_title) {
        render_text(st, e);
      } else if (const std::string_view head = line.substr(e.range.start - base, title_at - e.range.start);
                 e.range.end > title_at && e.text.starts_with(head)) {
        // Text running from the "[!type]" into the title: its title part.
        md::Event part = e;
        // For "[!note] Hi" as a single text event, head is the 8 bytes "[!note] ", leaving "Hi"
        // with its range start moved on by 8. Text that differs from its source before the title
        // fails the starts_with test and is not cut.
        part.text = e.text.substr(head.size());
        part.range.start += head.size();
        render_text(st, part);
      }
      break;
    case EventKind::Code:
      if (in_title) render_code(st, e);
      break;
    case EventKind::InlineHtml:
      if (in_title) render_html(st, e);
      break;
    case EventKind::FootnoteReference:
      if (in_title) render_footnote_reference(st, e);
      break;
    default: break;
  }
}

// A callout's title with its inline Markdown, in the title's style. The
// header line is parsed from its "[!" on, so that the title reads as it does
// there and can never be taken for a block of its own ("# x", "- x").
void insert_callout_title(RenderState& st, const CalloutHeader& header, std::string_view quote,
                          const std::string& colour_tag) {
  // Compared after the title is rendered, to tell whether it put anything into the buffer.
  const int32_t before = st.cursor;
  const std::string_view line = trim_end(quote.substr(0, quote.find('\n')));
  const size_t from = line.find("[!");
  // The pointer difference gives a source offset only because `quote` is a view into st.source; a
  // copied string would break it.
  const uint64_t base = static_cast<uint64_t>(quote.data() - st.source.data()) + from;
  if (!header.title.empty()) {
    // The title is the tail of the trimmed line. For "> [!note] Hi" that is 12 - 2 - 2 = 8, the
    // place of "Hi" counted from "[!".
    const uint64_t title_at = line.size() - header.title.size() - from;
    // The title goes through the same inline functions as body text and shares their state. These
    // values are set aside so that a highlight or HTML comment open around the callout does not
    // reach into the title, nor one left open in the title out of it.
    const uint64_t consumed = st.consumed_up_to;
    const bool in_highlight = st.in_highlight, in_html_comment = st.in_html_comment;
    st.consumed_up_to = 0;
    st.in_highlight = st.in_html_comment = false;
    push_tag(st, "callout_title");
    push_tag(st, colour_tag);
    const std::string_view header_text = line.substr(from);
    md::Parser parser(header_text);
    std::vector<bool> shown;
    while (std::optional<md::Event> e = parser.next()) render_title_event(st, *e, shown, header_text, title_at, base);
    remove_tag(st, colour_tag);
    remove_tag(st, "callout_title");
    st.consumed_up_to = consumed;
    st.in_highlight = in_highlight;
    st.in_html_comment = in_html_comment;
  }
  // A title that shows nothing (an HTML comment) falls back to the type's name.
  if (st.cursor == before) {
    CalloutHeader untitled = header;
    untitled.title.clear();
    const std::string title = callout_title(untitled);
    // The type's name shown with a capital: each letter stands for the type's own.
    const std::string_view type = line.substr(from + 2, line.find(']', from) - from - 2);
    // Letters can be paired one to one only when both names have the same number of characters.
    if (buffer_chars(title) == buffer_chars(type)) {
      std::size_t at = 0;
      // i counts buffer characters and `at` counts source bytes, so a two-byte letter moves i by
      // one and `at` by two.
      for (int32_t i = 0; at < type.size(); ++i) {
        anchor_source_at(st, st.cursor + i, base + 2 + at);
        at = static_cast<std::size_t>(g_utf8_next_char(type.data() + at) - type.data());
      }
    }
    insert_styled(st, title, {"callout_title", colour_tag});
  }
}

}  // namespace

void break_item_line(RenderState& st) {
  // While the bullet is still pending the item has drawn nothing, so there is no line to end.
  if (!st.lists.empty() && !st.bullet_pending && !cursor_at_line_start(st)) end_line_with_li(st);
}

void insert_list_marker(RenderState& st) {
  if (!st.bullet_pending) return;
  // Cleared before drawing, so that later content of the same item draws no second marker.
  st.bullet_pending = false;
  // The marker drawn stands for the item's own marker.
  if (!st.items.empty()) anchor_source(st, st.items.back().source_start);
  if (!st.lists.empty() && st.lists.back().ordered) {
    std::string marker = std::to_string(st.lists.back().next++) + ".";
    // Padding makes "7." as long as the three characters of the unordered marker; "12." already
    // is, and "100." stays longer.
    if (marker.size() < 3) marker.resize(3, ' ');
    insert_styled(st, marker, {"bullet"});
  } else {
    insert_styled(st, "\u2022  ", {"bullet"});
  }
}

void mark_box_bottom(GtkTextBuffer* buffer, const TagSet& tags, int32_t offset) {
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_offset(buffer, &start, offset);
  end = start;
  // At a line end already, forward_to_line_end would run on to the end of the next line, so an
  // empty line needs this test.
  if (!gtk_text_iter_ends_line(&end)) gtk_text_iter_forward_to_line_end(&end);
  gtk_text_buffer_apply_tag(buffer, lookup_tag(tags, "box_bottom"), &start, &end);
}

void mark_box_bottom(RenderState& st, int32_t offset) { apply_tag(st, "box_bottom", offset, line_end_at(st, offset)); }

void mark_box_bottom_before(RenderState& st) { tag_last_line(st, "box_bottom"); }

void render_list_start(RenderState& st, const md::Event& e) {
  break_item_line(st);
  // In "- - a" the outer item has no text of its own, so its bullet is drawn now. This must
  // precede the push onto st.lists, since the marker's kind and number come from the last entry.
  insert_list_marker(st);
  if (!st.items.empty() && st.items.back().kind == ItemEntry::Kind::Open) {
    // The item's own text ends where the nested list's line begins; when the
    // nested list stands on the item's first line ("- - a"), where it begins.
    size_t nl = e.range.start == 0 ? std::string_view::npos : st.source.rfind('\n', e.range.start - 1);
    uint64_t line = nl == std::string_view::npos ? 0 : nl + 1;
    // In "- a\n  - b" the break at 3 gives 4, where the outer item's own source ends. In "- - a"
    // the line start 0 is not past the item's start, so the nested list's start 2 is used.
    if (line <= st.items.back().source_start) line = e.range.start;
    push_item_block(st, st.items.back(), line);
  }
  st.lists.push_back(ListEntry{e.ordered, e.start_number});
}

void render_list_end(RenderState& st) {
  if (!st.lists.empty()) st.lists.pop_back();
  // Only the outermost list leaves a gap; nested ones run on into their parent.
  if (st.lists.empty()) tag_last_line(st, "gap");
}

std::optional<int32_t> item_block_indent(const RenderState& st) {
  // A pending bullet means the block sits on the item's first line, where the bullet places it.
  if (st.items.empty() || st.lists.empty() || st.bullet_pending) return std::nullopt;
  return static_cast<int32_t>(list_depth(st) + 1) * list_indent(st.tag_set.font_px);
}

bool quoted_item_blocks(const RenderState& st) {
  return std::any_of(st.quotes.begin(), st.quotes.end(), [](const QuoteEntry& q) { return !q.on_item_line; });
}

int32_t item_box_indent(const RenderState& st) {
  const std::optional<int32_t> indent = item_block_indent(st);
  return indent ? *indent + (quoted_item_blocks(st) ? 18 : 0) : 0;
}

void open_item_block(RenderState& st, ItemBlock kind, bool is_quote) {
  GtkTextTag* tag = nullptr;
  if (item_block_indent(st)) {
    tag = lookup_tag(st.tag_set, item_block_tag(kind, list_depth(st), is_quote || quoted_item_blocks(st)));
    st.tag_stack.push_back(tag);
  }
  // Pushed even when null, so that every close pops exactly the entry of its own open.
  st.item_blocks.push_back(tag);
}

void close_item_block(RenderState& st) {
  if (st.item_blocks.empty()) return;
  GtkTextTag* tag = st.item_blocks.back();
  st.item_blocks.pop_back();
  // Removed by pointer rather than by name, since the lists, quotes and pending bullet that chose
  // the tag may have changed by now.
  if (tag) remove_stack_tag(st, tag);
}

void render_item_start(RenderState& st, const md::Event& e) {
  // Items in quotes and footnotes are tracked, but as None they get no block of their own.
  if (st.quotes.empty() && !st.in_footnote) {
    st.items.push_back(ItemEntry{ItemEntry::Kind::Open, st.cursor, e.range.start, 0});
  } else {
    st.items.push_back(ItemEntry{ItemEntry::Kind::None, st.cursor, e.range.start, 0});
  }
  // An item inside a block of an outer item (a list in a quote there) is
  // placed by its own depth tags.
  st.items.back().outer_blocks = st.item_blocks.size();
  for (GtkTextTag* tag : st.item_blocks)
    if (tag) remove_stack_tag(st, tag);
  ++st.depth;
  st.bullet_pending = true;
  st.in_done_task = false;
  // Nested items are left out, so that only the item's own lines decide whether it is hard
  // wrapped.
  std::string own = item_own_lines(st.source.substr(e.range.start, e.range.end - e.range.start));
  st.hard_wrapped = is_hard_wrapped(own);
  push_depth_tags(st);
}

void render_item_end(RenderState& st, const md::Event& e) {
  // Comes first, while the item's depth tags are still on the stack.
  if (!cursor_at_line_start(st)) end_line_with_li(st);
  st.bullet_pending = false;
  st.in_done_task = false;
  remove_depth_tags(st);
  if (st.items.empty()) {
    if (st.depth > 0) --st.depth;
    return;
  }
  // Puts back the margin tags render_item_start took off. Only blocks that were open then and
  // still are get one, and null entries had none.
  for (std::size_t i = 0; i < std::min(st.items.back().outer_blocks, st.item_blocks.size()); ++i)
    if (st.item_blocks[i]) st.tag_stack.push_back(st.item_blocks[i]);
  // Still Open means no nested list has closed the item's own part, so it runs to the item's end.
  if (st.items.back().kind == ItemEntry::Kind::Open) push_item_block(st, st.items.back(), e.range.end);
  if (st.depth > 0) --st.depth;
  ItemEntry entry = st.items.back();
  st.items.pop_back();
  if (entry.kind == ItemEntry::Kind::Pushed) {
    Block& b = st.doc.blocks[entry.index];
    // Nested items have been rendered by now, so the subtree reaches to the end of the last one.
    b.subtree_buffer_end = block_buffer_end(st, b.buffer_start);
    b.subtree_source_end = e.range.end;
  }
}

void render_task_marker(RenderState& st, const md::Event& e) {
  // The box takes the place of the bullet, which must not be drawn as well.
  st.bullet_pending = false;
  // The source offset is one past the marker's start, inside the brackets; the buffer offset is
  // that of the first of the three spaces inserted next.
  st.doc.tasks.push_back(TaskMark{e.range.start + 1, st.cursor, static_cast<uint8_t>(e.checked)});
  insert_styled(st, "   ", {"bullet"});
  st.in_done_task = e.checked;
}

void render_quote_start(RenderState& st, const md::Event& e) {
  open_block(st, e.range.start);
  // This indent and on_item_line depend on bullet_pending and on the quotes outside this one, so
  // both are read before insert_list_marker clears the flag and before this quote is pushed.
  const int32_t box_indent = item_box_indent(st);
  const bool on_item_line = st.bullet_pending && !st.items.empty();
  open_item_block(st, ItemBlock::Text, true);
  std::optional<CalloutHeader> header =
      parse_callout_header(st.source.substr(e.range.start, e.range.end - e.range.start));
  if (!header) {
    push_tag(st, "quote");
    st.quotes.push_back(QuoteEntry{});
    st.quotes.back().on_item_line = on_item_line;
    return;
  }
  std::string colour(callout_colour_name(header->type));
  std::string colour_tag = "c_" + colour;
  // An item that begins with a callout shows its marker on the title line,
  // not before the first line of the body.
  insert_list_marker(st);
  // Taken after the marker, so the box and the fold start at the title and not at the bullet.
  int32_t title_offset = st.cursor;
  if (header->fold_mark) {
    insert_styled(st, *header->fold_mark == '+' ? "\u25be " : "\u25b8 ", {"callout_title", colour_tag});
  }
  insert_callout_title(st, *header, st.source.substr(e.range.start, e.range.end - e.range.start), colour_tag);
  insert_styled(st, "\n", {"callout_title"});
  apply_tag(st, "box_top", title_offset, st.cursor - 1);
  // The title was drawn above from its own parse; this marks the header's source as used, so that
  // its events do not count as body text.
  st.consumed_up_to = e.range.start + header->header_length;
  push_tag(st, "callout");
  // Read before anything is pushed: these are the indices the callout's own decoration and its
  // first fold will get.
  const std::size_t decoration = st.doc.decorations.size(), folds_before = st.doc.folds.size();
  if (header->fold_mark) {
    // body_end is provisional until render_quote_end sets it. A '-' starts the fold closed.
    st.doc.folds.push_back(Fold{title_offset, st.cursor, st.cursor, *header->fold_mark != '-'});
    st.quotes.push_back(QuoteEntry{QuoteEntry::Kind::FoldedCallout, st.doc.folds.size() - 1, title_offset,
                                   on_item_line, decoration, folds_before});
  } else {
    st.quotes.push_back(QuoteEntry{QuoteEntry::Kind::Callout, 0, title_offset, on_item_line, decoration, folds_before});
  }
  st.doc.decorations.push_back(
      Decoration{{}, DecorationKind{DecorationKind::Callout{colour}}, title_offset, title_offset, box_indent});
}

void render_quote_end(RenderState& st, const md::Event& e) {
  // Without an open quote this stays Plain, the kind that uses no stored index.
  QuoteEntry q;
  if (!st.quotes.empty()) {
    q = st.quotes.back();
    st.quotes.pop_back();
  }
  if (q.kind == QuoteEntry::Kind::Plain) {
    remove_tag(st, "quote");
    close_item_block(st);
    close_block(st, e.range.end);
    return;
  }
  remove_tag(st, "callout");
  // Its own decoration: any added since start after its title line.
  st.doc.decorations[q.decoration].end = std::max(q.title_offset, st.cursor - 1);
  bool closed = false;
  if (q.kind == QuoteEntry::Kind::FoldedCallout) {
    Fold& fold = st.doc.folds[q.fold];
    fold.body_end = st.cursor;
    closed = !fold.open;
    if (closed) {
      apply_tag(st, "hidden", fold.body_start, fold.body_end);
      // With the body hidden the title is the last line in view, so it gets the bottom edge too,
      // besides the body's last line.
      mark_box_bottom_before(st);
      mark_box_bottom(st, q.title_offset);
    }
  }
  if (!closed) tag_last_line(st, "box_bottom");
  close_item_block(st);
  size_t blocks = st.doc.blocks.size();
  close_block(st, e.range.end);
  // The size check shows that close_block really added a block; otherwise back() would be an
  // unrelated one, or there would be none.
  if (st.depth == 0 && st.doc.blocks.size() > blocks) {
    // Folds made before the block are above it and title lines follow one
    // another: only the first fold made inside it can start where it starts.
    Block& b = st.doc.blocks.back();
    if (q.folds_before < st.doc.folds.size() && st.doc.folds[q.folds_before].title_offset == b.buffer_start)
      b.fold = q.folds_before;
  }
}

}  // namespace vesk
