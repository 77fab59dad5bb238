// The block pass: one walk over the lines, matching the open containers,
// opening new blocks and adding the rest of the line to the innermost one.
#include <algorithm>
#include <cstring>

#include "markdown/document.hpp"
#include "markdown/scan.hpp"

namespace md::detail {

namespace {

constexpr int MAX_DEPTH = 96;  // deeper container starts are read as text
constexpr int CODE_INDENT = 4;
constexpr int TAB_STOP = 4;

// Names that start an HTML block of kind 6 in scan_html_start. They are compared one by one with
// iequals, so their order does not matter.
const char* const HTML_BLOCK_TAGS[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul"};

// Setting bit 0x20 folds ASCII capitals onto small letters ('P' 0x50 becomes 'p' 0x70); digits
// already carry that bit and stay as they are.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// Tries iequals at each start in turn; add_text uses it to find the closing tags of a kind 1 HTML
// block.
bool contains_ci(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (iequals(hay.substr(i, needle.size()), needle)) return true;
  return false;
}

// The nesting rule add_child climbs by: a list takes nothing but items, items live nowhere but in
// lists, and leaf blocks take no children at all.
bool can_contain(BlockType parent, BlockType child) {
  switch (parent) {
    case BlockType::Document:
    case BlockType::BlockQuote:
    case BlockType::Item:
    case BlockType::FootnoteDef:
      return child != BlockType::Item;
    case BlockType::List:
      return child == BlockType::Item;
    default:
      return false;
  }
}

// The types that count towards a block's depth and whose end finalize stretches to cover their
// last child.
bool is_container(BlockType t) {
  return t == BlockType::BlockQuote || t == BlockType::List || t == BlockType::Item ||
         t == BlockType::FootnoteDef;
}

// Blocks sit in one vector and refer to each other by index. The open ones form a chain from block
// 0 down through last_child, and current_ is the innermost of them; add_child moves it down and
// finalize answers the parent to move it up to.
class BlockParser {
 public:
  explicit BlockParser(Document& d) : d_(d), s_(d.text) {}
  void run();

 private:
  Document& d_;
  std::string_view s_;
  // Bytes of the current line: line_end_ stops before the line break, eol_ is just past it and so
  // is where the next line starts.
  std::size_t line_start_ = 0, line_end_ = 0, eol_ = 0;
  // offset_ is the next byte not yet claimed by a container prefix or marker; first_nonspace_ is
  // what find_first_nonspace last found from there.
  std::size_t offset_ = 0, first_nonspace_ = 0;
  // Columns differ from bytes once tabs occur, since a tab runs to the next multiple of 4. indent_
  // is the distance in columns from column_ to the first non-space.
  int column_ = 0, first_nonspace_column_ = 0, indent_ = 0;
  // partially_consumed_tab_ means that offset_ still points at a tab of which some columns are
  // used up; add_line turns the rest into padding.
  bool blank_ = false, partially_consumed_tab_ = false;
  std::uint32_t line_number_ = 0;
  int current_ = 0;
  // Scratch space kept between rows to save allocations. Each split overwrites it, so try_table
  // cannot read the delimiter row's cells after splitting the header.
  std::vector<Range> cells_;

  // Past the end of the line this answers a line break, so callers can test a character without a
  // bounds check of their own.
  char peek(std::size_t p) const { return p < line_end_ ? s_[p] : '\n'; }
  bool is_lone_pipe() const {
    std::size_t e = line_end_;
    while (e > first_nonspace_ && is_space_or_tab(s_[e - 1])) --e;
    return e == first_nonspace_ + 1 && s_[first_nonspace_] == '|';
  }
  // The reference points into a vector that add_child grows: fetch it again by index after adding
  // a block.
  Block& b(int i) { return d_.blocks[static_cast<std::size_t>(i)]; }

  bool try_metadata(std::size_t& pos);
  void process_line();
  void find_first_nonspace();
  void advance_offset(std::size_t count, bool columns);
  int check_open_blocks(bool& all_matched);
  void open_new_blocks(int& container, bool all_matched);
  void add_text(int container, int last_matched);
  int add_child(int parent, BlockType type, std::size_t start);
  int finalize(int idx);
  void add_line(int idx);
  bool resolve_refs(int idx);
  std::size_t parse_ref_def(std::string_view buf, std::size_t p);
  bool ends_with_blank_line(int idx);

  int parse_code_prefix(int idx);
  bool parse_item_prefix(int idx);
  std::size_t scan_atx(std::size_t p, int& level);
  std::size_t scan_open_fence(std::size_t p);
  int scan_html_start(std::size_t p, bool allow_kind7);
  int scan_setext(std::size_t p);
  bool scan_thematic_break(std::size_t p);
  std::size_t scan_footnote_def(std::size_t p, std::size_t& label_end);
  std::size_t parse_list_marker(std::size_t p, bool interrupts, Block& data);
  bool try_table(int& container);
  bool parse_delimiter_row(std::size_t from, std::vector<Alignment>& aligns);
};

// Feeds the text line by line to process_line and then closes whatever is still open, innermost
// first, so that finalize sees children before their parents.
void BlockParser::run() {
  // Sized up front: regrowing these is a large share of the work on big texts.
  std::size_t lines = 1;
  // Lone '\r' breaks are not counted. That is harmless, as the number only reserves space and does
  // not limit it.
  if (!s_.empty())
    for (const char* p = s_.data(); (p = static_cast<const char*>(std::memchr(p, '\n', s_.data() + s_.size() - p)));
         ++p)
      ++lines;
  d_.lines.reserve(lines);
  // Block 0 is the root. current_ starts there, and the walks over open blocks begin from it.
  d_.blocks.emplace_back();
  std::size_t pos = 0;
  // On success this moves pos past the closing fence, so the loop below never sees the metadata
  // lines.
  if (d_.options.metadata) try_metadata(pos);
  while (pos < s_.size()) {
    line_start_ = pos;
    std::size_t e = pos;
    while (e < s_.size() && s_[e] != '\n' && s_[e] != '\r') ++e;
    line_end_ = e;
    // "\r\n" is one break of two bytes; a lone '\r' or '\n' is one of a single byte. The last line
    // may have none, and then eol_ equals line_end_.
    if (e < s_.size()) e += (s_[e] == '\r' && e + 1 < s_.size() && s_[e + 1] == '\n') ? 2 : 1;
    eol_ = e;
    process_line();
    ++line_number_;
    pos = eol_;
  }
  while (current_ != 0) current_ = finalize(current_);
  // The loop above stops on reaching the root, so the root is closed here.
  finalize(0);
}

// "---" at byte 0 up to a line "---" or "..."; without a closing line the
// text is ordinary Markdown.
bool BlockParser::try_metadata(std::size_t& pos) {
  // Splits lines by the same break rules as run, so that the position handed back falls on a line
  // start.
  auto line_at = [&](std::size_t p, std::size_t& end, std::size_t& next) {
    end = p;
    while (end < s_.size() && s_[end] != '\n' && s_[end] != '\r') ++end;
    next = end;
    if (next < s_.size()) next += (s_[next] == '\r' && next + 1 < s_.size() && s_[next + 1] == '\n') ? 2 : 1;
  };
  // White space after the dashes is allowed, before them it is not. "..." counts for the closing
  // line alone.
  auto is_fence = [&](std::size_t p, std::size_t end, bool closing) {
    std::string_view l = s_.substr(p, end - p);
    while (!l.empty() && is_space_or_tab(l.back())) l.remove_suffix(1);
    return l == "---" || (closing && l == "...");
  };
  std::size_t end, next;
  line_at(0, end, next);
  // next == end means that the text stops right after the dashes, so no closing line can follow.
  if (!is_fence(0, end, false) || next == end) return false;
  std::size_t content = next;
  // Starts at 1 for the opening fence. With "---", "title: x", "---" the closing line is met at 2,
  // and line_number_ becomes 3, the zero-based number of the line after it.
  std::uint32_t lines = 1;
  for (std::size_t p = next; p < s_.size(); ++lines) {
    std::size_t e, n;
    line_at(p, e, n);
    if (is_fence(p, e, true)) {
      Block m;
      m.type = BlockType::Metadata;
      // Stored closed, so check_open_blocks does not descend into it although it is the root's
      // last child.
      m.open = false;
      m.parent = 0;
      m.start = 0;
      m.end = e;
      // The info range holds the text between the fences, including the line break before the
      // closing one.
      m.info_start = content;
      m.info_end = p;
      d_.blocks.push_back(m);
      // The index is 1 because nothing but the root exists when this runs.
      d_.blocks[0].first_child = d_.blocks[0].last_child = 1;
      pos = n;
      line_number_ = lines + 1;
      return true;
    }
    p = n;
  }
  return false;
}

// Measures white space from offset_ in columns without consuming it. Callers decide from indent_
// and blank_, then move on with advance_offset.
void BlockParser::find_first_nonspace() {
  // Kept while the offset has not passed it: deep containers with long
  // indentation would otherwise rescan the same white space at every level.
  if (first_nonspace_ > offset_) {
    indent_ = first_nonspace_column_ - column_;
    blank_ = first_nonspace_ >= line_end_;
    return;
  }
  // Columns to the next tab stop: at column 2 a tab takes 2, at column 4 it takes 4. Starting from
  // column_ also gives the right rest when offset_ stands on a half-used tab.
  int chars_to_tab = TAB_STOP - (column_ % TAB_STOP);
  first_nonspace_ = offset_;
  first_nonspace_column_ = column_;
  while (first_nonspace_ < line_end_) {
    char c = s_[first_nonspace_];
    if (c == ' ') {
      ++first_nonspace_;
      ++first_nonspace_column_;
      // Spaces use up the distance too: after one space at column 0 a tab takes 3 columns and ends
      // at 4.
      if (--chars_to_tab == 0) chars_to_tab = TAB_STOP;
    } else if (c == '\t') {
      ++first_nonspace_;
      first_nonspace_column_ += chars_to_tab;
      chars_to_tab = TAB_STOP;
    } else {
      break;
    }
  }
  indent_ = first_nonspace_column_ - column_;
  blank_ = first_nonspace_ >= line_end_;
}

// Counts in columns or in bytes. Container indentation is taken in columns, so a tab can be split;
// text that was already scanned is skipped in bytes, and a tab then goes whole. Neither mode
// leaves the line.
void BlockParser::advance_offset(std::size_t count, bool columns) {
  while (count > 0 && offset_ < line_end_) {
    if (s_[offset_] == '\t') {
      int chars_to_tab = TAB_STOP - (column_ % TAB_STOP);
      if (columns) {
        // With 4 columns in the tab and a count of 1, column_ moves by 1 but offset_ stays on the
        // tab, so that later steps can use its other 3 columns.
        partially_consumed_tab_ = static_cast<std::size_t>(chars_to_tab) > count;
        int advance = std::min(static_cast<int>(count), chars_to_tab);
        column_ += advance;
        offset_ += partially_consumed_tab_ ? 0 : 1;
        count -= static_cast<std::size_t>(advance);
      } else {
        partially_consumed_tab_ = false;
        column_ += chars_to_tab;
        ++offset_;
        --count;
      }
    } else {
      partially_consumed_tab_ = false;
      ++offset_;
      ++column_;
      --count;
    }
  }
}

// Runs the three steps for one line. They share the cursor fields, so each starts where the one
// before stopped reading.
void BlockParser::process_line() {
  offset_ = line_start_;
  column_ = 0;
  // Setting this level with offset_ makes find_first_nonspace scan afresh; it reuses a position
  // only when that lies beyond offset_.
  first_nonspace_ = line_start_;
  first_nonspace_column_ = 0;
  indent_ = 0;
  blank_ = false;
  partially_consumed_tab_ = false;
  bool all_matched = true;
  int last_matched = check_open_blocks(all_matched);
  // A negative answer means that the line was a closing fence and is fully dealt with.
  if (last_matched < 0) return;
  int container = last_matched;
  open_new_blocks(container, all_matched);
  add_text(container, last_matched);
}

// Walks down the open chain, consuming each container's prefix, and answers the deepest block the
// line still belongs to. Blocks that fail are left open here, because add_text may yet treat the
// line as a lazy continuation of the paragraph inside them.
int BlockParser::check_open_blocks(bool& all_matched) {
  int container = 0;
  all_matched = true;
  for (;;) {
    int child = b(container).last_child;
    if (child < 0 || !b(child).open) break;
    container = child;
    find_first_nonspace();
    Block& blk = b(container);
    bool ok = true;
    switch (blk.type) {
      case BlockType::BlockQuote:
        ok = indent_ <= 3 && peek(first_nonspace_) == '>';
        if (ok) {
          // Takes the indentation and the ">" itself.
          advance_offset(static_cast<std::size_t>(indent_) + 1, true);
          // One column after the marker belongs to it. In ">\tx" the tab spans columns 1 to 4; one
          // is taken here and two remain as indentation of the content.
          if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
        }
        break;
      case BlockType::Item:
      case BlockType::FootnoteDef:
        ok = parse_item_prefix(container);
        break;
      case BlockType::CodeBlock: {
        int r = parse_code_prefix(container);
        if (r == 2) return -1;
        ok = r == 1;
        break;
      }
      case BlockType::HtmlBlock:
        // Kinds 6 and 7 end at a blank line; kinds 1 to 5 run on through blank lines until
        // add_text finds their end mark.
        ok = !(blank_ && blk.level >= 6);
        break;
      case BlockType::Paragraph:
        // Whatever is not blank may continue a paragraph; open_new_blocks decides afterwards
        // whether something interrupts it.
        ok = !blank_;
        break;
      case BlockType::Table:
        // A line of a single pipe has no cells: it ends the table.
        ok = !blank_ && !is_lone_pipe();
        break;
      case BlockType::Heading:
      case BlockType::Rule:
        // Neither takes a further line, so the next one always falls back to the parent.
        ok = false;
        break;
      default:
        break;
    }
    if (!ok) {
      all_matched = false;
      // The failed block's parent is the last one that matched.
      container = blk.parent;
      break;
    }
    // Blank lines inside a matched container extend it as well. A list is left out and gets its
    // end from its last item in finalize.
    if (is_container(blk.type) && blk.type != BlockType::List) blk.end = eol_;
  }
  return container;
}

// Shared by list items and footnote definitions. A line stays inside when it is indented as far as
// the content: for "  - a" that is marker offset 2 plus padding 2, so 4 columns.
bool BlockParser::parse_item_prefix(int idx) {
  Block& blk = b(idx);
  int need = static_cast<int>(blk.marker_offset + blk.padding);
  if (indent_ >= need) {
    advance_offset(static_cast<std::size_t>(need), true);
    return true;
  }
  // A blank line needs no indentation, but it keeps the item open only if the item has content; a
  // bare marker followed by a blank line ends there.
  if (blank_ && blk.first_child >= 0) {
    advance_offset(first_nonspace_ - offset_, false);
    return true;
  }
  return false;
}

// Answers 0 when the line is outside the block, 1 when it is content, and 2 when it was the
// closing fence.
int BlockParser::parse_code_prefix(int idx) {
  Block& blk = b(idx);
  if (!blk.fenced) {
    if (indent_ >= CODE_INDENT) {
      advance_offset(CODE_INDENT, true);
      return 1;
    }
    // Blank lines stay in indented code for now; finalize drops those at the end.
    if (blank_) {
      advance_offset(first_nonspace_ - offset_, false);
      return 1;
    }
    return 0;
  }
  if (indent_ <= 3 && peek(first_nonspace_) == blk.marker) {
    std::size_t p = first_nonspace_;
    while (p < line_end_ && s_[p] == blk.marker) ++p;
    std::size_t run = p - first_nonspace_;
    while (p < line_end_ && is_space_or_tab(s_[p])) ++p;
    // The closing run must be at least as long as the opening one with nothing but white space
    // behind it, so three backticks are content inside a block opened with four.
    if (run >= blk.fence_length && p == line_end_) {
      blk.end = line_end_;
      // Closed here, not in add_text: the -1 that follows makes process_line stop, which keeps the
      // fence out of the content.
      current_ = finalize(idx);
      return 2;
    }
  }
  // Takes off as much white space as stood before the opening fence, or less if the line has less;
  // deeper indentation stays in the code.
  for (std::uint32_t i = blk.fence_offset; i > 0 && is_space_or_tab(peek(offset_)); --i) advance_offset(1, true);
  return 1;
}

// Answers the length of the marker with the white space after it, or 0. "## x" gives 3 and level
// 2, while "#tag" gives 0. Counting up to seven is enough to tell that a run is too long.
std::size_t BlockParser::scan_atx(std::size_t p, int& level) {
  std::size_t q = p;
  while (q < line_end_ && s_[q] == '#' && q - p < 7) ++q;
  std::size_t n = q - p;
  if (n == 0 || n > 6) return 0;
  if (q < line_end_ && !is_space_or_tab(s_[q])) return 0;
  level = static_cast<int>(n);
  while (q < line_end_ && is_space_or_tab(s_[q])) ++q;
  return q - p;
}

std::size_t BlockParser::scan_open_fence(std::size_t p) {
  char c = s_[p];
  std::size_t q = p;
  while (q < line_end_ && s_[q] == c) ++q;
  if (q - p < 3) return 0;
  // A further backtick on the line means an inline code span such as ```x```, not a fence. Tilde
  // fences have no such limit.
  if (c == '`' && s_.substr(q, line_end_ - q).find('`') != NPOS) return 0;
  return q - p;
}

// Answers the kind of HTML block, 1 to 7, or 0. The kind is stored as the block's level and
// decides how the block ends. Kind 7 is refused when the line could continue a paragraph.
int BlockParser::scan_html_start(std::size_t p, bool allow_kind7) {
  std::string_view line = s_.substr(p, line_end_ - p);
  if (line.size() < 2 || line[0] != '<') return 0;
  // The name must end here, so that "<px>" is not taken for "<p>".
  auto after_name = [&](std::size_t i) {
    return i >= line.size() || is_space_or_tab(line[i]) || line[i] == '>' ||
           (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '>');
  };
  for (const char* name : {"pre", "script", "style", "textarea"}) {
    std::size_t n = std::strlen(name);
    if (line.size() >= n + 1 && iequals(line.substr(1, n), name) &&
        (n + 1 >= line.size() || is_space_or_tab(line[n + 1]) || line[n + 1] == '>'))
      return 1;
  }
  if (line.starts_with("<!--")) return 2;
  if (line.starts_with("<?")) return 3;
  if (line.starts_with("<![CDATA[")) return 5;
  if (line.size() > 2 && line[1] == '!' && is_ascii_alpha(line[2])) return 4;
  // Closing tags can start kinds 6 and 7 too, so the slash is skipped before the name is read.
  std::size_t i = line[1] == '/' ? 2 : 1;
  std::size_t name_start = i;
  while (i < line.size() && is_ascii_alnum(line[i])) ++i;
  if (i > name_start && after_name(i)) {
    std::string_view name = line.substr(name_start, i - name_start);
    for (const char* tag : HTML_BLOCK_TAGS)
      if (iequals(name, tag)) return 6;
  }
  if (!allow_kind7) return 0;
  // Kind 7 is any complete tag that has the line to itself, apart from white space; text after it
  // makes the line ordinary.
  std::size_t e = scan_html_tag(line, 0);
  if (e == NPOS) return 0;
  // Kind 7 excludes the four raw-text tags, which kind 1 handles.
  std::size_t j = line[1] == '/' ? 2 : 1;
  std::size_t k = j;
  while (k < line.size() && is_ascii_alnum(line[k])) ++k;
  std::string_view name = line.substr(j, k - j);
  if (iequals(name, "pre") || iequals(name, "script") || iequals(name, "style") || iequals(name, "textarea"))
    return 0;
  while (e < line.size() && is_space_or_tab(line[e])) ++e;
  return e == line.size() ? 7 : 0;
}

// The caller has checked that the line starts with "=" or "-". The run must be unbroken, so "- -"
// is no underline; a single character is enough.
int BlockParser::scan_setext(std::size_t p) {
  char c = s_[p];
  std::size_t q = p;
  while (q < line_end_ && s_[q] == c) ++q;
  while (q < line_end_ && is_space_or_tab(s_[q])) ++q;
  if (q != line_end_) return 0;
  return c == '=' ? 1 : 2;
}

// Needs three of the same character, with white space allowed between them: "* * *" counts 3,
// while "**a" stops at the letter.
bool BlockParser::scan_thematic_break(std::size_t p) {
  char c = s_[p];
  int n = 0;
  for (std::size_t q = p; q < line_end_; ++q) {
    if (s_[q] == c)
      ++n;
    else if (!is_space_or_tab(s_[q]))
      return false;
  }
  return n >= 3;
}

// Answers the length through the colon, 5 for "[^a]: x", and sets label_end to the closing
// bracket. An empty label, or one with white space or "[", is refused.
std::size_t BlockParser::scan_footnote_def(std::size_t p, std::size_t& label_end) {
  if (p + 1 >= line_end_ || s_[p + 1] != '^') return 0;
  std::size_t q = p + 2;
  while (q < line_end_ && s_[q] != ']' && !is_space_or_tab(s_[q]) && s_[q] != '[' && q - p < 1000) ++q;
  if (q == p + 2 || q + 1 >= line_end_ || s_[q] != ']' || s_[q + 1] != ':') return 0;
  label_end = q;
  return q + 2 - p;
}

// Answers the length of the marker without the space after it, or 0, and fills data. When the line
// would interrupt a paragraph the rules are stricter: the item needs text on this line, and a
// number must be 1, so a wrapped line starting "1984. " stays prose.
std::size_t BlockParser::parse_list_marker(std::size_t p, bool interrupts, Block& data) {
  std::size_t q = p;
  char c = peek(q);
  auto is_space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
  auto rest_blank = [&](std::size_t i) {
    while (is_space_or_tab(peek(i))) ++i;
    return peek(i) == '\n';
  };
  if (c == '*' || c == '-' || c == '+') {
    ++q;
    // peek answers a line break at the end of the line, so a marker with nothing behind it passes
    // as an empty item.
    if (!is_space(peek(q))) return 0;
    if (interrupts && rest_blank(q)) return 0;
    data.ordered = false;
    data.marker = c;
  } else if (is_digit(c)) {
    std::uint64_t start = 0;
    int digits = 0;
    do {
      start = start * 10 + static_cast<std::uint64_t>(peek(q) - '0');
      ++q;
      ++digits;
    } while (digits < 9 && is_digit(peek(q)));
    if (interrupts && start != 1) return 0;
    c = peek(q);
    // At most nine digits were read; a tenth stands here in place of the delimiter and is refused.
    if (c != '.' && c != ')') return 0;
    ++q;
    if (!is_space(peek(q))) return 0;
    if (interrupts && rest_blank(q)) return 0;
    data.ordered = true;
    // The delimiter is kept as the marker, so "1." and "1)" do not share a list.
    data.marker = c;
    data.start_number = start;
  } else {
    return 0;
  }
  return q - p;
}

bool BlockParser::parse_delimiter_row(std::size_t from, std::vector<Alignment>& aligns) {
  // Most lines under a paragraph are text: reject them before splitting.
  bool dash = false;
  for (std::size_t i = from; i < line_end_; ++i) {
    char c = s_[i];
    if (c == '-')
      dash = true;
    else if (c != '|' && c != ':' && !is_space_or_tab(c))
      return false;
  }
  if (!dash) return false;
  // A temporary line that starts at the first non-space, so the row can be split by the same code
  // as stored rows.
  Line l{from, line_end_, eol_, 0};
  split_table_row(s_, l, cells_);
  if (cells_.empty()) return false;
  for (const Range& r : cells_) {
    std::string_view c = s_.substr(r.start, r.end - r.start);
    while (!c.empty() && is_space_or_tab(c.front())) c.remove_prefix(1);
    while (!c.empty() && is_space_or_tab(c.back())) c.remove_suffix(1);
    // ":-:" centres, ":--" goes left, "--:" right. For a lone ":" only the left test holds, which
    // leaves an empty cell and refuses the row.
    bool left = !c.empty() && c.front() == ':';
    bool right = c.size() > 1 && c.back() == ':';
    if (left) c.remove_prefix(1);
    if (right) c.remove_suffix(1);
    // May fail after some columns were added to aligns, so the caller must ignore aligns on false.
    if (c.empty() || c.find_first_not_of('-') != NPOS) return false;
    aligns.push_back(left && right ? Alignment::Center : left ? Alignment::Left : right ? Alignment::Right : Alignment::None);
  }
  return true;
}

// A delimiter row under a paragraph turns the paragraph's last line into the
// header of a table with as many cells.
bool BlockParser::try_table(int& container) {
  Block& para = b(container);
  if (para.line_count == 0) return false;
  std::vector<Alignment> aligns;
  if (!parse_delimiter_row(first_nonspace_, aligns)) return false;
  Line header = d_.lines[para.line_first + para.line_count - 1];
  // Without a pipe in either row this is not a table (a lone "-" line under
  // text is a heading or a list).
  if (s_.substr(first_nonspace_, line_end_ - first_nonspace_).find('|') == NPOS &&
      s_.substr(header.start, header.end - header.start).find('|') == NPOS)
    return false;
  split_table_row(s_, header, cells_);
  // With unequal cell counts the line stays paragraph text.
  if (cells_.size() != aligns.size()) return false;
  // The header leaves the paragraph before add_child closes it. If it was the paragraph's only
  // line, finalize finds none left and marks the paragraph as removed.
  para.line_count -= 1;
  // Read before add_child, which may move the block that para refers to.
  int parent = para.parent;
  int table = add_child(parent, BlockType::Table, header.start);
  Block& t = b(table);
  // The header was the last line stored, so the table adopts that entry. add_text stores the
  // delimiter row right after it, which keeps the table's lines contiguous.
  t.line_first = static_cast<std::uint32_t>(d_.lines.size() - 1);
  t.line_count = 1;
  t.align_first = static_cast<std::uint32_t>(d_.alignments.size());
  t.columns = static_cast<std::uint32_t>(aligns.size());
  d_.alignments.insert(d_.alignments.end(), aligns.begin(), aligns.end());
  advance_offset(first_nonspace_ - offset_, false);
  container = table;
  return true;
}

// Opens blocks one inside another until the rest of the line starts none: "> - a" opens a quote, a
// list and an item in three rounds. container ends as the innermost. The order of the branches
// settles which reading wins.
void BlockParser::open_new_blocks(int& container, bool all_matched) {
  // While a paragraph is open, an indented line continues it and cannot start a code block.
  bool maybe_lazy = b(current_).type == BlockType::Paragraph;
  BlockType ct = b(container).type;
  while (ct != BlockType::CodeBlock && ct != BlockType::HtmlBlock) {
    find_first_nonspace();
    bool indented = indent_ >= CODE_INDENT;
    char c = peek(first_nonspace_);
    bool can_nest = b(container).depth < MAX_DEPTH;
    bool para = ct == BlockType::Paragraph;
    std::size_t matched = 0;
    int level = 0;
    std::size_t label_end = 0;
    Block data;
    if (!indented && c == '>' && can_nest) {
      // A quote starts at its indentation, where most other blocks start at the marker.
      std::size_t start = offset_;
      advance_offset(first_nonspace_ + 1 - offset_, false);
      if (is_space_or_tab(peek(offset_))) advance_offset(1, true);
      container = add_child(container, BlockType::BlockQuote, start);
    } else if (!indented && c == '#' && (matched = scan_atx(first_nonspace_, level))) {
      std::size_t start = first_nonspace_;
      advance_offset(first_nonspace_ + matched - offset_, false);
      container = add_child(container, BlockType::Heading, start);
      b(container).level = static_cast<std::uint8_t>(level);
    } else if (!indented && (c == '`' || c == '~') && (matched = scan_open_fence(first_nonspace_))) {
      std::size_t start = first_nonspace_;
      // Taken before the cursor moves; parse_code_prefix removes as much from each content line.
      std::uint32_t fence_offset = static_cast<std::uint32_t>(first_nonspace_ - offset_);
      container = add_child(container, BlockType::CodeBlock, start);
      Block& cb = b(container);
      cb.fenced = true;
      cb.marker = c;
      cb.fence_length = static_cast<std::uint32_t>(matched);
      cb.fence_offset = fence_offset;
      std::size_t i = first_nonspace_ + matched, e = line_end_;
      while (i < e && is_space_or_tab(s_[i])) ++i;
      while (e > i && is_space_or_tab(s_[e - 1])) --e;
      cb.info_start = i;
      cb.info_end = e;
      // Consumes the info text as well; add_text then sees the opening line and stores nothing of
      // it.
      advance_offset(line_end_ - offset_, false);
    } else if (!indented && c == '<' && (level = scan_html_start(first_nonspace_, !para))) {
      // Nothing is consumed, as the opening line is itself part of the HTML.
      container = add_child(container, BlockType::HtmlBlock, offset_);
      b(container).level = static_cast<std::uint8_t>(level);
    } else if (!indented && ct == BlockType::Paragraph && (c == '=' || c == '-') && (level = scan_setext(first_nonspace_))) {
      // Link definitions are taken off the front first. If no text remains there is nothing to
      // make a heading of, and the line goes on as paragraph text.
      if (resolve_refs(container)) {
        Block& h = b(container);
        h.type = BlockType::Heading;
        h.setext = true;
        // The heading starts at the first line left after the definitions.
        h.start = d_.lines[h.line_first].start;
        h.level = static_cast<std::uint8_t>(level);
        h.end = eol_;
        advance_offset(line_end_ - offset_, false);
      }
    } else if (!indented && !(ct == BlockType::Paragraph && !all_matched) && (c == '*' || c == '-' || c == '_') &&
               scan_thematic_break(first_nonspace_)) {
      // Reached after the underline test and before the list test: "---" under a paragraph is a
      // heading, and "* * *" is a rule, not an item.
      std::size_t start = first_nonspace_;
      container = add_child(container, BlockType::Rule, start);
      b(container).end = eol_;
      advance_offset(line_end_ - offset_, false);
    } else if (!indented && c == '[' && d_.options.footnotes && can_nest &&
               (matched = scan_footnote_def(first_nonspace_, label_end))) {
      std::size_t start = first_nonspace_;
      container = add_child(container, BlockType::FootnoteDef, start);
      Block& f = b(container);
      f.info_start = start + 2;
      f.info_end = label_end;
      // With this padding parse_item_prefix asks later lines of the footnote for four columns of
      // indentation.
      f.padding = CODE_INDENT;
      d_.footnotes.insert(normalize_label(s_.substr(f.info_start, f.info_end - f.info_start)));
      advance_offset(first_nonspace_ + matched - offset_, false);
    } else if ((!indented || ct == BlockType::List) && indent_ < 4 && can_nest &&
               (matched = parse_list_marker(first_nonspace_, para, data))) {
      std::size_t start = first_nonspace_;
      int marker_offset = indent_;
      advance_offset(first_nonspace_ + matched - offset_, false);
      // The white space behind the marker is measured by consuming it, so the cursor is saved in
      // case only one column belongs to the marker.
      bool save_tab = partially_consumed_tab_;
      std::size_t save_offset = offset_;
      int save_column = column_;
      while (column_ - save_column <= 5 && is_space_or_tab(peek(offset_))) advance_offset(1, true);
      int i = column_ - save_column;
      // Five or more columns mean that the item begins with indented code, and no text at all
      // means an empty item. Both rewind and take one column: "-" with 6 spaces gets padding 2 and
      // leaves 5 columns for the code.
      if (i >= 5 || i < 1 || offset_ >= line_end_) {
        data.padding = static_cast<std::uint32_t>(matched + 1);
        offset_ = save_offset;
        column_ = save_column;
        partially_consumed_tab_ = save_tab;
        if (i > 0) advance_offset(1, true);
      } else {
        // Otherwise the content's column sets the padding: "1.  a" has a marker of 2 and a gap of
        // 2, so 4.
        data.padding = static_cast<std::uint32_t>(matched) + static_cast<std::uint32_t>(i);
      }
      data.marker_offset = static_cast<std::uint32_t>(marker_offset);
      Block& cont = b(container);
      // Another marker starts a new list: add_child cannot put a list directly in a list, so it
      // climbs and closes the old one.
      bool same_list = cont.type == BlockType::List && cont.ordered == data.ordered && cont.marker == data.marker;
      if (!same_list) {
        container = add_child(container, BlockType::List, start);
        Block& l = b(container);
        l.ordered = data.ordered;
        l.marker = data.marker;
        l.start_number = data.start_number;
      }
      container = add_child(container, BlockType::Item, start);
      Block& item = b(container);
      item.marker_offset = data.marker_offset;
      item.padding = data.padding;
    } else if (!indented && ct == BlockType::Paragraph && d_.options.tables && try_table(container)) {
      // the line is the delimiter row, added below
    } else if (indented && !maybe_lazy && !blank_) {
      // Further indentation beyond the four columns is content.
      advance_offset(CODE_INDENT, true);
      container = add_child(container, BlockType::CodeBlock, offset_ + (partially_consumed_tab_ ? 1 : 0));
    } else {
      break;
    }
    ct = b(container).type;
    // These take the rest of the line as text, so no more blocks can start on it.
    if (ct == BlockType::Paragraph || ct == BlockType::Heading || ct == BlockType::CodeBlock ||
        ct == BlockType::Table)
      break;
    // A block was opened on this line, so the old paragraph can no longer be continued and
    // indented code may start.
    maybe_lazy = false;
  }
}

// Stores what is left of the line and closes the blocks it did not match. This has to wait until
// now, since a lazy continuation keeps them open.
void BlockParser::add_text(int container, int last_matched) {
  find_first_nonspace();
  Block& c = b(container);
  // The blank line is noted on the last child as well, because finalize looks at the children to
  // tell whether a list is loose.
  if (blank_ && c.last_child >= 0) b(c.last_child).last_line_blank = true;
  BlockType ct = c.type;
  // Blank lines do not count behind quotes, headings and rules, inside fenced code, or on the line
  // where an empty item starts.
  c.last_line_blank = blank_ && ct != BlockType::BlockQuote && ct != BlockType::Heading && ct != BlockType::Rule &&
                      !(ct == BlockType::CodeBlock && c.fenced) &&
                      !(ct == BlockType::Item && c.first_child < 0 && c.start_line == line_number_);
  // Clears the ancestors, so a flag means that the blank line came last in that block and no later
  // line followed in it.
  for (int p = c.parent; p >= 0; p = b(p).parent) b(p).last_line_blank = false;

  // For "> a" followed by "b", the quote did not match and nothing new opened, so "b" joins the
  // paragraph inside the quote.
  if (current_ != last_matched && container == last_matched && !blank_ &&
      b(current_).type == BlockType::Paragraph) {
    add_line(current_);  // lazy continuation
    return;
  }
  while (current_ != container) current_ = finalize(current_);
  Block& blk = b(container);
  switch (blk.type) {
    case BlockType::CodeBlock:
      // The line that opened the fence is not content.
      if (!(blk.fenced && blk.start_line == line_number_)) add_line(container);
      break;
    case BlockType::HtmlBlock: {
      // Stored before looking for the end mark, as the closing line belongs to the block and may
      // be the opening line too, as in "<!-- x -->".
      add_line(container);
      std::string_view line = s_.substr(offset_, line_end_ - offset_);
      bool ends = false;
      switch (blk.level) {
        case 1:
          ends = contains_ci(line, "</pre>") || contains_ci(line, "</script>") || contains_ci(line, "</style>") ||
                 contains_ci(line, "</textarea>");
          break;
        case 2: ends = line.find("-->") != NPOS; break;
        case 3: ends = line.find("?>") != NPOS; break;
        case 4: ends = line.find('>') != NPOS; break;
        case 5: ends = line.find("]]>") != NPOS; break;
        default: break;
      }
      if (ends) {
        current_ = finalize(container);
        return;
      }
      break;
    }
    case BlockType::Heading:
      // A setext heading already owns its paragraph's lines, so its underline adds nothing.
      if (!blk.setext && !blank_) {
        advance_offset(first_nonspace_ - offset_, false);
        add_line(container);
      } else if (!blk.setext) {
        // A heading without text still gets one line, of zero length, so line_first points at a
        // real entry.
        Line l{line_end_, line_end_, eol_, 0};
        blk.line_first = static_cast<std::uint32_t>(d_.lines.size());
        blk.line_count = 1;
        d_.lines.push_back(l);
      }
      break;
    case BlockType::Paragraph:
    case BlockType::Table:
      if (!blank_) {
        advance_offset(first_nonspace_ - offset_, false);
        add_line(container);
      }
      break;
    default:
      // Text left over in a container starts a paragraph; a rule has used up its line.
      if (!blank_ && blk.type != BlockType::Rule) {
        advance_offset(first_nonspace_ - offset_, false);
        container = add_child(container, BlockType::Paragraph, first_nonspace_);
        add_line(container);
      }
      break;
  }
  current_ = container;
}

// Lines of a block must stay contiguous in d_.lines, because a block keeps just a first index and
// a count.
void BlockParser::add_line(int idx) {
  Block& blk = b(idx);
  Line l{offset_, line_end_, eol_, 0};
  if (partially_consumed_tab_) {
    // Skips the half-used tab and keeps its remaining columns as padding: with column_ at 2 that
    // is 4 - 2 = 2.
    l.start = offset_ + 1;
    l.pad = static_cast<std::uint8_t>(TAB_STOP - (column_ % TAB_STOP));
  }
  // Leading white space means nothing in paragraphs and table rows, so the padding goes as well.
  if (blk.type == BlockType::Paragraph || blk.type == BlockType::Table) {
    std::size_t p = l.start;
    while (p < l.end && is_space_or_tab(s_[p])) ++p;
    l.start = p;
    l.pad = 0;
  }
  if (blk.type == BlockType::Heading && !blk.setext) {
    // The closing run of "#" and the white space around it are not content.
    std::size_t e = l.end;
    while (e > l.start && is_space_or_tab(s_[e - 1])) --e;
    std::size_t h = e;
    while (h > l.start && s_[h - 1] == '#') --h;
    // The run counts only after white space or when it is all there is: "a ##" becomes "a", while
    // "a#" stays whole.
    if (h < e && (h == l.start || is_space_or_tab(s_[h - 1]))) {
      e = h;
      while (e > l.start && is_space_or_tab(s_[e - 1])) --e;
    }
    l.end = e;
  }
  if (blk.line_count == 0) blk.line_first = static_cast<std::uint32_t>(d_.lines.size());
  d_.lines.push_back(l);
  ++blk.line_count;
  blk.end = eol_;
}

// Climbs from parent to the nearest block that may hold the type and closes everything open below
// it. Items must be added to a list directly; climbing from elsewhere would find no home for them.
int BlockParser::add_child(int parent, BlockType type, std::size_t start) {
  while (!can_contain(b(parent).type, type)) parent = b(parent).parent;
  while (current_ != parent) current_ = finalize(current_);
  Block nb;
  nb.type = type;
  nb.parent = parent;
  nb.start = start;
  nb.end = eol_;
  nb.start_line = line_number_;
  // Lists and items both count, so one level of list nesting uses up two of MAX_DEPTH.
  nb.depth = b(parent).depth + (is_container(type) ? 1 : 0);
  int idx = static_cast<int>(d_.blocks.size());
  // References from b() may dangle from here on, so the parent is fetched again below.
  d_.blocks.push_back(nb);
  Block& p = b(parent);
  if (p.last_child >= 0)
    b(p.last_child).next = idx;
  else
    p.first_child = idx;
  p.last_child = idx;
  current_ = idx;
  return idx;
}

// Follows the last children of lists and items, since add_text leaves the flag on inner blocks and
// clears it on their ancestors.
bool BlockParser::ends_with_blank_line(int idx) {
  for (int cur = idx; cur >= 0;) {
    const Block& blk = b(cur);
    if (blk.last_line_blank) return true;
    cur = (blk.type == BlockType::List || blk.type == BlockType::Item) ? blk.last_child : -1;
  }
  return false;
}

// Closes one block, settles what needs all its lines or children, and answers the parent so
// callers can climb in a loop.
int BlockParser::finalize(int idx) {
  Block& blk = b(idx);
  blk.open = false;
  switch (blk.type) {
    case BlockType::Paragraph:
      if (!resolve_refs(idx)) {
        // The paragraph held nothing but link definitions, or lost its one line to a table. It is
        // marked, not erased, as erasing would shift the indexes of other blocks.
        blk.removed = true;
      } else {
        blk.start = d_.lines[blk.line_first].start;
        blk.end = d_.lines[blk.line_first + blk.line_count - 1].eol;
      }
      break;
    case BlockType::CodeBlock:
      if (!blk.fenced) {
        // Blank lines at the end are not part of indented code; they are uncounted but stay in
        // d_.lines.
        while (blk.line_count > 0) {
          const Line& l = d_.lines[blk.line_first + blk.line_count - 1];
          std::size_t p = l.start;
          while (p < l.end && is_space_or_tab(s_[p])) ++p;
          if (p < l.end) break;
          --blk.line_count;
        }
        if (blk.line_count > 0) blk.end = d_.lines[blk.line_first + blk.line_count - 1].eol;
      }
      break;
    case BlockType::List: {
      // Tight unless a blank line separates two items or two blocks within an item. One after the
      // last block of the last item does not count, hence the tests for a next sibling.
      blk.tight = true;
      for (int item = blk.first_child; item >= 0 && blk.tight; item = b(item).next) {
        if (b(item).last_line_blank && b(item).next >= 0) {
          blk.tight = false;
          break;
        }
        for (int sub = b(item).first_child; sub >= 0; sub = b(sub).next) {
          if ((b(item).next >= 0 || b(sub).next >= 0) && ends_with_blank_line(sub)) {
            blk.tight = false;
            break;
          }
        }
      }
      break;
    }
    default:
      break;
  }
  // The last child may reach further than the lines the container itself matched, for instance
  // after a lazy continuation.
  if (is_container(blk.type) && blk.last_child >= 0) blk.end = std::max(blk.end, b(blk.last_child).end);
  return blk.parent;
}

// Takes link definitions off the front of a paragraph into d_.refs and answers whether lines
// remain.
bool BlockParser::resolve_refs(int idx) {
  Block& blk = b(idx);
  if (blk.line_count == 0) return false;
  const Line& first = d_.lines[blk.line_first];
  // Cheap way out for ordinary text, before the lines are copied.
  if (first.start >= first.end || s_[first.start] != '[') return true;
  std::string buf;
  // Where each line begins in buf, to turn a position there back into a number of lines.
  std::vector<std::size_t> starts;
  for (std::uint32_t i = 0; i < blk.line_count; ++i) {
    const Line& l = d_.lines[blk.line_first + i];
    starts.push_back(buf.size());
    buf.append(s_.substr(l.start, l.end - l.start));
    buf += '\n';
  }
  std::size_t p = 0;
  while (p < buf.size() && buf[p] == '[') {
    std::size_t e = parse_ref_def(buf, p);
    // A failed definition ends the search; what follows is text even if it starts with a bracket.
    if (e == NPOS) break;
    p = e;
  }
  // Definitions end at a line start, so the lines before p are used up. "[a]: /x" and "text" start
  // at 0 and 8; p is 8, and one line goes.
  auto consumed = static_cast<std::uint32_t>(std::lower_bound(starts.begin(), starts.end(), p) - starts.begin());
  blk.line_first += consumed;
  blk.line_count -= consumed;
  return blk.line_count > 0;
}

// Answers the position after one definition, at a line start or the end of buf, or NPOS without
// storing anything.
std::size_t BlockParser::parse_ref_def(std::string_view buf, std::size_t p) {
  std::size_t q = scan_link_label(buf, p);
  if (q == NPOS || q >= buf.size() || buf[q] != ':') return NPOS;
  // q is past the closing bracket, so for "[a]:" it is 3 and the label has 3 - 0 - 2 = 1
  // character.
  std::string_view label = buf.substr(p + 1, q - p - 2);
  // Left alone so that such a label is not stored as a link when footnotes are on.
  if (d_.options.footnotes && label.starts_with('^')) return NPOS;
  ++q;
  // The destination may stand on the next line, but not after two breaks.
  bool newline = false;
  while (q < buf.size() && (is_space_or_tab(buf[q]) || (buf[q] == '\n' && !newline))) {
    if (buf[q] == '\n') newline = true;
    ++q;
  }
  std::string_view dest;
  std::size_t d = scan_link_destination(buf, q, dest);
  if (d == NPOS) return NPOS;
  std::size_t t = d;
  while (t < buf.size() && is_space_or_tab(buf[t])) ++t;
  // Where the definition ends if it has no title. It stays NPOS when other text follows the
  // destination on its line.
  std::size_t end_plain = NPOS;
  if (t >= buf.size())
    end_plain = buf.size();
  else if (buf[t] == '\n')
    end_plain = t + 1;
  std::size_t t2 = t;
  if (t2 < buf.size() && buf[t2] == '\n') {
    ++t2;
    while (t2 < buf.size() && is_space_or_tab(buf[t2])) ++t2;
  }
  std::string_view title;
  std::size_t end = NPOS;
  bool has_title = false;
  // t2 > d demands white space or a line break between destination and title.
  if (t2 > d && t2 < buf.size()) {
    std::size_t te = scan_link_title(buf, t2, title);
    if (te != NPOS) {
      while (te < buf.size() && is_space_or_tab(buf[te])) ++te;
      // Text behind the title spoils it. If the title stood on its own line, the definition still
      // holds without it and that line stays in the paragraph.
      if (te >= buf.size() || buf[te] == '\n') {
        end = te >= buf.size() ? te : te + 1;
        has_title = true;
      }
    }
  }
  if (!has_title) {
    if (end_plain == NPOS) return NPOS;
    end = end_plain;
    title = {};
  }
  std::string key = normalize_label(label);
  if (key.empty()) return NPOS;
  // The first definition of a label wins; a later one is still consumed but changes nothing.
  d_.refs.try_emplace(std::move(key), LinkDef{unescape(dest), unescape(title)});
  return end;
}

}  // namespace

// Cells are byte ranges into text with their white space kept: "| a | b |" gives 1 to 4 and 5 to
// 8. The outer pipes are optional, and an empty line gives one empty cell.
void split_table_row(std::string_view text, const Line& line, std::vector<Range>& cells) {
  cells.clear();
  std::size_t p = line.start, e = line.end;
  while (p < e && is_space_or_tab(text[p])) ++p;
  while (e > p && is_space_or_tab(text[e - 1])) --e;
  if (e == p + 1 && text[p] == '|') return;  // a lone pipe has no cells
  if (p < e && text[p] == '|') ++p;
  // An escaped pipe at the end is content and stays.
  if (e > p && text[e - 1] == '|' && (e - 1 == p || text[e - 2] != '\\')) --e;
  std::size_t cell = p;
  for (std::size_t i = p; i < e; ++i) {
    if (text[i] == '\\' && i + 1 < e) {
      // Steps over the escaped character, so "\|" does not split a cell.
      ++i;
    } else if (text[i] == '|') {
      cells.push_back({cell, i});
      cell = i + 1;
    }
  }
  // The last cell has no pipe behind it, so it is added after the loop.
  cells.push_back({cell, e});
}

Document parse_blocks(std::string_view text, const Options& options) {
  Document d;
  d.text = text;
  d.options = options;
  // The parser takes its view of the text when constructed, so text and options must be set before
  // this.
  BlockParser(d).run();
  return d;
}

}  // namespace md::detail
