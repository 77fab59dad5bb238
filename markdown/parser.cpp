/*
 * Turns a parsed document into a stream of events, handed out one per call. The block structure is
 * parsed whole in the constructor; after that, each call takes an event from a queue and, when the
 * queue runs dry, does just enough work to refill it. A cursor names the next block to enter and a
 * stack holds the containers still to be closed, so the block tree is walked without recursion.
 * Long paragraphs, headings and tables are left open between refills and must be finished before
 * the walk moves on.
 */
#include "markdown/parser.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "markdown/document.hpp"
#include "markdown/inlines.hpp"

namespace md {

using detail::Block;
using detail::BlockType;
using detail::Line;

// Member order matters: `inlines` is built from `doc` and `arena` and keeps references to both, so
// they must be declared before it. The references also tie it to this object's address; moving a
// Parser moves only the pointer to it.
struct Parser::Impl {
  detail::Document doc;
  // Backs event text that is not a plain slice of the source. It is a deque because push_back
  // leaves existing elements where they are, so views of earlier strings stay valid; a vector
  // could move short strings and break them.
  std::deque<std::string> arena;
  detail::InlineParser inlines;
  std::vector<Event> queue;
  std::size_t queue_pos = 0;
  std::vector<int> stack;  // open containers whose End is due
  int cursor = -1;         // next block to enter
  std::vector<Range> cells;
  // Filled-in cells the open table may still add; set in emit_table and shared by all its rows.
  std::size_t pad_budget = 0;
  // A table's rows are queued one at a time: a whole table of many rows
  // queued at once costs far more in memory than in parsing.
  int open_table = -1;           // the table whose rows are being queued
  std::uint32_t table_line = 0;  // its next line
  // A leaf block whose inline events go out a part at a time, and the event
  // that closes it, if any.
  bool inlines_open = false;
  // Stays empty for a paragraph in a tight item, which gets no End event.
  std::optional<Event> after_inlines;

  // Found once for the whole text, so next() need not search each event's text when the source
  // holds no NUL.
  bool has_nul = false;

  Impl(std::string_view text, const Options& options)
      : doc(detail::parse_blocks(text, options)), inlines(doc, arena) {
    has_nul = !text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr;
    cursor = first_live(doc.blocks[0].first_child);
  }

  const Block& block(int i) const { return doc.blocks[static_cast<std::size_t>(i)]; }

  // Follows the sibling links from `i`, itself included, past removed blocks; negative when none
  // is left.
  int first_live(int i) const {
    while (i >= 0 && block(i).removed) i = block(i).next;
    return i;
  }

  // Tightness is kept on the list, which is the paragraph's grandparent: paragraph, item, list.
  bool in_tight_item(const Block& b) const {
    if (b.parent < 0) return false;
    const Block& p = block(b.parent);
    return p.type == BlockType::Item && block(p.parent).tight;
  }

  Event tag_event(EventKind kind, Tag tag, const Block& b) const {
    Event e;
    e.kind = kind;
    e.tag = tag;
    e.range = {b.start, b.end};
    return e;
  }

  // Gives the line ended by one '\n', as a slice of the source if it already has that form.
  // Otherwise a copy goes into the arena: a pad of 2 before "x\r\n" becomes "  x\n", and a last
  // line without a line ending gains one.
  std::string_view line_text(const Line& l) {
    std::string_view s = doc.text;
    // The length test must come first: on a last line with no ending, `l.end` may be the size of
    // the text.
    bool lf = l.eol == l.end + 1 && s[l.end] == '\n';
    if (l.pad == 0 && lf) return s.substr(l.start, l.eol - l.start);
    std::string t(l.pad, ' ');
    t.append(s.substr(l.start, l.end - l.start));
    t += '\n';
    arena.push_back(std::move(t));
    return arena.back();
  }

  // Where a task marker "[ ]" or "[x]" opens the item's first paragraph.
  bool task_marker(const Block& item, std::size_t& marker, std::size_t& content) const {
    if (!doc.options.tasklists || item.first_child < 0) return false;
    const Block& p = block(item.first_child);
    if (p.type != BlockType::Paragraph || p.removed || p.line_count == 0) return false;
    const Line& l = doc.lines[p.line_first];
    std::string_view s = doc.text.substr(l.start, l.end - l.start);
    // Four characters are needed because white space must follow the bracket: "[x]" alone is
    // ordinary text. For "[x] a", `i` stops at 4, so the content begins 4 bytes after the marker.
    if (s.size() < 4 || s[0] != '[' || s[2] != ']' || (s[1] != ' ' && s[1] != 'x' && s[1] != 'X')) return false;
    if (!detail::is_space_or_tab(s[3])) return false;
    std::size_t i = 3;
    while (i < s.size() && detail::is_space_or_tab(s[i])) ++i;
    marker = l.start;
    content = l.start + i;
    return true;
  }

  void task_event(std::size_t marker) {
    Event e;
    e.kind = EventKind::TaskListMarker;
    e.range = {marker, marker + 3};
    e.checked = doc.text[marker + 1] != ' ';
    queue.push_back(e);
  }

  void emit_paragraph(int idx) {
    const Block& b = block(idx);
    bool tight = in_tight_item(b);
    std::size_t first = doc.lines[b.line_first].start;
    std::size_t marker = 0, content = 0;
    // Only the item's first child can carry the marker; later paragraphs that begin with "[x]"
    // keep it as text.
    bool task = b.parent >= 0 && block(b.parent).type == BlockType::Item && block(b.parent).first_child == idx &&
                task_marker(block(b.parent), marker, content);
    if (!tight) queue.push_back(tag_event(EventKind::Start, Tag::Paragraph, b));
    if (task) {
      task_event(marker);
      first = content;
    }
    std::optional<Event> end;
    if (!tight) end = tag_event(EventKind::End, Tag::Paragraph, b);
    stream_inlines(&doc.lines[b.line_first], b.line_count, first, std::move(end));
  }

  void stream_inlines(const Line* lines, std::size_t count, std::size_t first, std::optional<Event> end) {
    inlines.begin(lines, count, first, false);
    inlines_open = true;
    // Must be set before more_inlines(), which may finish a short block at once and queue this
    // event.
    after_inlines = std::move(end);
    more_inlines();
  }

  // Queues one more part, and the closing event only after the last. next() calls it again each
  // time the queue is drained.
  void more_inlines() {
    if (!inlines.next_events(queue)) return;
    inlines_open = false;
    if (after_inlines) queue.push_back(*after_inlines);
    after_inlines.reset();
  }

  void emit_row(const Block& table, const Line& line, bool head) {
    Event row;
    row.kind = EventKind::Start;
    row.tag = head ? Tag::TableHead : Tag::TableRow;
    row.range = {line.start, line.eol};
    queue.push_back(row);
    detail::split_table_row(doc.text, line, cells);
    // The header's column count rules: surplus cells of a row are dropped and missing ones are
    // filled in below.
    for (std::uint32_t c = 0; c < table.columns; ++c) {
      Range r;
      if (c < cells.size()) {
        r = cells[c];
      } else {
        // Missing cells are filled in, but never more of them than the table
        // has bytes, so a wide header over many short rows stays linear.
        if (pad_budget == 0) break;
        --pad_budget;
        std::size_t e = line.end;
        while (e > line.start && detail::is_space_or_tab(doc.text[e - 1])) --e;
        // A filled-in cell is an empty range just after the row's last character that is not white
        // space.
        r = {e, e};
      }
      Event cell;
      cell.kind = EventKind::Start;
      cell.tag = Tag::TableCell;
      cell.range = r;
      queue.push_back(cell);
      std::size_t s = r.start, e = r.end;
      while (s < e && detail::is_space_or_tab(doc.text[s])) ++s;
      while (e > s && detail::is_space_or_tab(doc.text[e - 1])) --e;
      if (s < e) {
        // The trimmed cell is passed as a line of its own, with no line ending and no padding.
        Line l{s, e, e, 0};
        inlines.parse(&l, 1, s, true, queue);
      }
      cell.kind = EventKind::End;
      queue.push_back(cell);
    }
    row.kind = EventKind::End;
    queue.push_back(row);
  }

  void emit_table(int idx) {
    const Block& b = block(idx);
    Event t = tag_event(EventKind::Start, Tag::Table, b);
    t.alignments = std::span<const Alignment>(doc.alignments.data() + b.align_first, b.columns);
    queue.push_back(t);
    // One filled-in cell per byte of the table: a 100-byte table can gain at most 100. With 3
    // columns, a row of one cell uses up 2; once nothing is left, rows simply end short.
    pad_budget = b.end - b.start;
    emit_row(b, doc.lines[b.line_first], true);
    open_table = idx;
    table_line = 2;  // after the delimiter row
  }

  // The table's next row, or its end.
  void emit_table_rest() {
    const Block& b = block(open_table);
    if (table_line < b.line_count) {
      // `table_line` counts from the table's first line, and moves on even for a row without
      // cells.
      emit_row(b, doc.lines[b.line_first + table_line++], false);
      return;
    }
    Event t = tag_event(EventKind::End, Tag::Table, b);
    t.alignments = std::span<const Alignment>(doc.alignments.data() + b.align_first, b.columns);
    queue.push_back(t);
    open_table = -1;
  }

  void emit_leaf(int idx) {
    const Block& b = block(idx);
    switch (b.type) {
      case BlockType::Paragraph:
        emit_paragraph(idx);
        break;
      case BlockType::Heading: {
        Event e = tag_event(EventKind::Start, Tag::Heading, b);
        e.level = b.level;
        queue.push_back(e);
        // The same event is reused as the End, so it carries the level too.
        e.kind = EventKind::End;
        if (b.line_count)
          stream_inlines(&doc.lines[b.line_first], b.line_count, doc.lines[b.line_first].start, e);
        else
          queue.push_back(e);
        break;
      }
      case BlockType::Rule:
        queue.push_back(tag_event(EventKind::Rule, Tag::Paragraph, b));
        break;
      case BlockType::CodeBlock: {
        Event e = tag_event(EventKind::Start, Tag::CodeBlock, b);
        e.code_kind = b.fenced ? CodeBlockKind::Fenced : CodeBlockKind::Indented;
        if (b.fenced) e.text = doc.text.substr(b.info_start, b.info_end - b.info_start);
        queue.push_back(e);
        for (std::uint32_t i = 0; i < b.line_count; ++i) {
          const Line& l = doc.lines[b.line_first + i];
          Event t;
          t.kind = EventKind::Text;
          t.range = {l.start, l.eol};
          t.text = line_text(l);
          queue.push_back(t);
        }
        e.kind = EventKind::End;
        queue.push_back(e);
        break;
      }
      case BlockType::HtmlBlock: {
        queue.push_back(tag_event(EventKind::Start, Tag::HtmlBlock, b));
        for (std::uint32_t i = 0; i < b.line_count; ++i) {
          const Line& l = doc.lines[b.line_first + i];
          Event t;
          t.kind = EventKind::Html;
          t.range = {l.start, l.eol};
          t.text = line_text(l);
          queue.push_back(t);
        }
        queue.push_back(tag_event(EventKind::End, Tag::HtmlBlock, b));
        break;
      }
      case BlockType::Table:
        emit_table(idx);
        break;
      case BlockType::Metadata: {
        queue.push_back(tag_event(EventKind::Start, Tag::MetadataBlock, b));
        // Empty metadata gives a Start and an End with no Text between them.
        if (b.info_end > b.info_start) {
          Event t;
          t.kind = EventKind::Text;
          t.range = {b.info_start, b.info_end};
          t.text = doc.text.substr(b.info_start, b.info_end - b.info_start);
          queue.push_back(t);
        }
        queue.push_back(tag_event(EventKind::End, Tag::MetadataBlock, b));
        break;
      }
      default:
        break;
    }
  }

  Tag container_tag(const Block& b) const {
    switch (b.type) {
      case BlockType::BlockQuote: return Tag::BlockQuote;
      case BlockType::List: return Tag::List;
      case BlockType::Item: return Tag::Item;
      // Reached only for footnote definitions, as enter() sends just the four container types
      // here.
      default: return Tag::FootnoteDefinition;
    }
  }

  Event container_event(EventKind kind, const Block& b) const {
    Event e = tag_event(kind, container_tag(b), b);
    if (b.type == BlockType::List) {
      e.ordered = b.ordered;
      e.start_number = b.start_number;
    } else if (b.type == BlockType::FootnoteDef) {
      e.text = doc.text.substr(b.info_start, b.info_end - b.info_start);
    }
    return e;
  }

  // A leaf is queued, or begun, and the cursor goes to its next live sibling. A container with a
  // live child goes on the stack and the cursor descends; its own sibling is looked up when it is
  // popped.
  void enter(int idx) {
    const Block& b = block(idx);
    bool container = b.type == BlockType::BlockQuote || b.type == BlockType::List || b.type == BlockType::Item ||
                     b.type == BlockType::FootnoteDef;
    if (!container) {
      emit_leaf(idx);
      cursor = first_live(b.next);
      return;
    }
    queue.push_back(container_event(EventKind::Start, b));
    int child = first_live(b.first_child);
    if (child >= 0) {
      stack.push_back(idx);
      cursor = child;
    } else {
      // With no live child there is nothing to come back for, so the End follows at once and the
      // stack is left alone.
      queue.push_back(container_event(EventKind::End, b));
      cursor = first_live(b.next);
    }
  }

  // Blocks before the outermost one still open, or the next to enter, are
  // never read again: a long text's table shrinks as its events go out.
  void drop_passed_blocks() {
    int lowest = !stack.empty() ? stack.front() : open_table >= 0 ? open_table : cursor;
    // While a table is open the cursor is already past it, yet emit_table_rest() still reads the
    // table's block.
    if (open_table >= 0) lowest = std::min(lowest, open_table);
    doc.blocks.drop_before(lowest < 0 ? doc.blocks.size() : static_cast<std::size_t>(lowest));
  }

  std::optional<Event> next() {
    // Loops because a step may queue nothing. The order of the tests is the order of the output:
    // the rest of an open leaf, then table rows, then the next sibling or child, and only then the
    // End of the innermost container.
    while (queue_pos >= queue.size()) {
      queue.clear();
      queue_pos = 0;
      if (inlines_open) {
        more_inlines();
        continue;
      }
      // Runs before the pop below, so the container being closed is still on the stack and its
      // block is kept.
      drop_passed_blocks();
      if (open_table >= 0) {
        emit_table_rest();
      } else if (cursor >= 0) {
        enter(cursor);
      } else if (!stack.empty()) {
        int idx = stack.back();
        stack.pop_back();
        queue.push_back(container_event(EventKind::End, block(idx)));
        // If there is no sibling this is negative, and the next round closes the parent in turn.
        cursor = first_live(block(idx).next);
      } else {
        return std::nullopt;
      }
    }
    Event& e = queue[queue_pos++];
    if (has_nul && !e.text.empty() && std::memchr(e.text.data(), 0, e.text.size())) e.text = without_nul(e.text);
    return e;
  }

  // U+0000 is never passed on; it becomes U+FFFD (ranges stay as they are).
  std::string_view without_nul(std::string_view s) {
    // Each NUL grows from one byte to three, so "a", NUL, "b" becomes 5 bytes and the text can be
    // longer than its range.
    std::string t;
    for (char c : s) {
      if (c == '\0')
        t += "\xef\xbf\xbd";
      else
        t += c;
    }
    arena.push_back(std::move(t));
    return arena.back();
  }
};

Parser::Parser(std::string_view text, Options options) : impl_(std::make_unique<Impl>(text, options)) {}
// Defaulted here, where Impl is complete, since destroying the owned object needs its full type.
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

// Must not be called on a moved-from Parser, whose pointer is null. After the last event, further
// calls keep returning nullopt.
std::optional<Event> Parser::next() { return impl_->next(); }

}  // namespace md
