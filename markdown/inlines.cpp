/*
 * Turns the lines of one leaf block into a flat run of inline events. begin() makes the lines
 * readable as one buffer, buf_, and fills segs_, which leads from buffer offsets back to source
 * offsets. parse_range() then appends nodes to a linked list, with delimiter runs and open
 * brackets listed separately by node index, so that a later closer can still change earlier text
 * into a Start node. process_emphasis() pairs the delimiter runs, and emit() walks the list and
 * writes events with source ranges. begin() must come first; next_events() is then called until it
 * returns true.
 */
#include "markdown/inlines.hpp"

#include <algorithm>

#include "markdown/unicode.hpp"

namespace md::detail {

namespace {

// The bytes that end a run of plain text. Each character with its own case in parse_range() must
// be listed here, or the default case would swallow it as text.
struct SpecialTable {
  bool v[256] = {};
  constexpr SpecialTable() {
    for (unsigned char c : std::string_view("\n\\`*_~[]!<&")) v[c] = true;
  }
};
constexpr SpecialTable SPECIAL;

// The cast matters where char is signed: a UTF-8 byte of 0x80 or more would otherwise be a
// negative index.
bool is_special(char c) { return SPECIAL.v[static_cast<unsigned char>(c)]; }

// Crosses one newline at most, so a second one stops it. With nothing to skip it returns p, which
// lets callers tell whether there was a gap.
std::size_t skip_spnl(std::string_view s, std::size_t p, std::size_t to) {
  while (p < to && is_space_or_tab(s[p])) ++p;
  if (p < to && s[p] == '\n') {
    ++p;
    while (p < to && is_space_or_tab(s[p])) ++p;
  }
  return p;
}

// Nodes of a long paragraph gathered before its events go out.
constexpr std::size_t PART_NODES = 1024;

int delim_index(char c) { return c == '*' ? 0 : c == '_' ? 1 : 2; }

}  // namespace

// Finds the last segment that starts at or before b. begin() puts the first at 0, so one exists
// whenever the block has lines. With segments {buf 0, src 10, len 5} and {buf 6, src 20}, offset 3
// gives 13 and 6 gives 20; offset 5, the joining newline, is held to 15, the end of the first
// line's content.
std::size_t InlineParser::map_start(std::size_t b) const {
  auto it = std::upper_bound(segs_.begin(), segs_.end(), b, [](std::size_t x, const Seg& s) { return x < s.buf; });
  const Seg& s = *(it - 1);
  return s.src + std::min(b - s.buf, s.len);
}

// Maps an exclusive end by the byte before it, so that an end at the start of a line doesn't take
// in that line's container prefix. A range that ends just after a joining newline ends at eol_end
// instead.
std::size_t InlineParser::map_end(std::size_t b) const {
  if (b == 0) return map_start(0);
  std::size_t last = b - 1;
  auto it = std::upper_bound(segs_.begin(), segs_.end(), last, [](std::size_t x, const Seg& s) { return x < s.buf; });
  const Seg& s = *(it - 1);
  if (last < s.buf + s.len) return s.src + (last - s.buf) + 1;
  return s.eol_end;
}

// The returned view points at the string inside arena_, so that container must not move its
// elements as it grows. begin() leaves arena_ alone, which keeps the text of earlier blocks'
// events readable.
std::string_view InlineParser::keep(std::string s) {
  arena_.push_back(std::move(s));
  return arena_.back();
}

// Prefers a view of src_, because buf_ may be a view of copy_, which begin() overwrites for a
// later block. A copy goes to the arena when unescaping changes the text or the range runs past
// one segment.
std::string_view InlineParser::persist(std::size_t bs, std::size_t be, bool unescape_it) {
  std::string_view raw = buf_.substr(bs, be - bs);
  if (unescape_it && needs_unescape(raw)) return keep(unescape(raw));
  if (raw.empty()) return {};
  auto it = std::upper_bound(segs_.begin(), segs_.end(), bs, [](std::size_t x, const Seg& s) { return x < s.buf; });
  const Seg& s = *(it - 1);
  if (be <= s.buf + s.len) return src_.substr(s.src + (bs - s.buf), be - bs);
  return keep(std::string(raw));
}

// Links use indexes, not pointers, since nodes_ may reallocate. Appended nodes get rising indexes
// in text order, and process_emphasis() relies on that for delimiter runs.
int InlineParser::append(Node n) {
  int idx = static_cast<int>(nodes_.size());
  n.prev = tail_;
  n.next = -1;
  nodes_.push_back(n);
  if (tail_ >= 0)
    nodes_[static_cast<std::size_t>(tail_)].next = idx;
  else
    head_ = idx;
  tail_ = idx;
  return idx;
}

// The new node is stored at the end of nodes_ and takes its place through the links alone, so its
// index says nothing about its position in the text. The reference taken before push_back would be
// stale, hence the fresh lookups.
int InlineParser::insert_after(int at, Node n) {
  int idx = static_cast<int>(nodes_.size());
  int nx = nodes_[static_cast<std::size_t>(at)].next;
  n.prev = at;
  n.next = nx;
  nodes_.push_back(n);
  nodes_[static_cast<std::size_t>(at)].next = idx;
  if (nx >= 0)
    nodes_[static_cast<std::size_t>(nx)].prev = idx;
  else
    tail_ = idx;
  return idx;
}

int InlineParser::insert_before(int at, Node n) {
  int idx = static_cast<int>(nodes_.size());
  int pv = nodes_[static_cast<std::size_t>(at)].prev;
  n.prev = pv;
  n.next = at;
  nodes_.push_back(n);
  nodes_[static_cast<std::size_t>(at)].prev = idx;
  if (pv >= 0)
    nodes_[static_cast<std::size_t>(pv)].next = idx;
  else
    head_ = idx;
  return idx;
}

int InlineParser::add_text(std::size_t bs, std::size_t be) {
  Node n;
  n.bs = bs;
  n.be = be;
  return append(n);
}

// Takes the run off the delimiter list but leaves its node in the text list, where any characters
// not used up are emitted as plain text. It clears dprev and dnext, so a caller walking the list
// must read them first.
void InlineParser::remove_delim(int idx) {
  Node& n = nodes_[static_cast<std::size_t>(idx)];
  if (n.dprev >= 0) nodes_[static_cast<std::size_t>(n.dprev)].dnext = n.dnext;
  if (n.dnext >= 0)
    nodes_[static_cast<std::size_t>(n.dnext)].dprev = n.dprev;
  else if (delim_top_ == idx)
    delim_top_ = n.dprev;
  n.dprev = n.dnext = -1;
  n.dc = 0;
}

void InlineParser::begin(const Line* lines, std::size_t count, std::size_t first_start, bool in_table) {
  resume_at_ = 0;
  paused_ = false;
  nesting_ = 0;
  buf_ = {};
  in_table_ = in_table;
  segs_.clear();
  nodes_.clear();
  brackets_.clear();
  backticks_.clear();
  backticks_scanned_ = false;
  head_ = tail_ = delim_top_ = -1;
  bracket_floor_ = 0;
  html_caches_ = {};
  wiki_close_ = wiki_open_ = wiki_newline_ = {};
  // With no lines, buf_ and segs_ stay empty, and next_events() returns true without an event.
  if (count == 0) return;

  // The first line may start partway in, after something the caller has already read; the min
  // keeps the range from going past the line's end.
  auto line_start = [&](std::size_t i) { return i == 0 ? std::min(first_start, lines[0].end) : lines[i].start; };
  auto line_end = [&](std::size_t i) {
    std::size_t end = lines[i].end;
    // Trailing blanks are cut from the last line alone. Inner lines keep theirs because
    // handle_newline() counts them to detect a hard break.
    if (i + 1 == count)
      while (end > line_start(i) && is_space_or_tab(src_[end - 1])) --end;
    return end;
  };
  bool contiguous = true;
  for (std::size_t i = 0; i + 1 < count && contiguous; ++i) {
    const Line& l = lines[i];
    // The source can serve as the buffer when each inner line ends in a single '\n' and the next
    // content starts right after it. A container prefix or a CRLF ending breaks this and leads to
    // the copy below.
    contiguous = l.eol == l.end + 1 && src_[l.end] == '\n' && lines[i + 1].start == l.eol;
  }
  if (contiguous) {
    // The lines as they stand in the note, one piece of it: a byte of the
    // text is a byte of the note, with no table of lines (a long paragraph
    // of short lines would keep one for each).
    const std::size_t start = line_start(0), end = line_end(count - 1);
    buf_ = src_.substr(start, end - start);
    segs_.push_back({0, start, end - start, lines[count - 1].end, lines[count - 1].eol});
    return;
  }
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = line_start(i), end = line_end(i);
    segs_.push_back({pos, start, end - start, lines[i].end, lines[i].eol});
    // The extra 1 is the joining newline: lines of 5 and 3 bytes start at 0 and 6.
    pos += end - start + 1;
  }
  copy_.clear();
  for (std::size_t i = 0; i < segs_.size(); ++i) {
    if (i) copy_ += '\n';
    copy_.append(src_.substr(segs_[i].src, segs_[i].len));
  }
  buf_ = copy_;
}

// Returns false after a pause, with the events so far in out, and true when the block is done.
// After true the nodes are still held, so another call without begin() would emit them again.
bool InlineParser::next_events(std::vector<Event>& out) {
  paused_ = false;
  parse_range(resume_at_, buf_.size());
  if (paused_) {
    // Nothing before the pause can change any more: no delimiter or bracket
    // is waiting for a partner.
    emit(out);
    nodes_.clear();
    head_ = tail_ = -1;
    return false;
  }
  process_emphasis(-1);
  emit(out);
  return true;
}

void InlineParser::parse(const Line* lines, std::size_t count, std::size_t first_start, bool in_table,
                         std::vector<Event>& out) {
  begin(lines, count, first_start, in_table);
  while (!next_events(out)) {
  }
}

// Each handler returns the next offset to read, always past p. Some scanners see the whole of
// buf_, so a result beyond `to` is rejected; this matters when the range is just a wikilink label.
void InlineParser::parse_range(std::size_t from, std::size_t to) {
  std::size_t p = from;
  while (p < to) {
    char c = buf_[p];
    std::size_t e = 0;
    switch (c) {
      case '\n':
        p = handle_newline(p);
        // A pause throws the nodes away, so nothing may still refer to one by index. Even a
        // matched pair of '*' runs stays on the delimiter list until process_emphasis() runs, so a
        // paragraph with emphasis outside links is usually gathered whole.
        if (nesting_ == 0 && nodes_.size() >= PART_NODES && delim_top_ < 0 && brackets_.empty()) {
          resume_at_ = p;
          paused_ = true;
          return;
        }
        break;
      case '\\':
        p = handle_backslash(p, to);
        break;
      case '`':
        p = handle_backticks(p, to);
        break;
      case '*':
      case '_':
        p = handle_delims(p, to);
        break;
      case '~':
        if (d_.options.strikethrough) {
          p = handle_delims(p, to);
        } else {
          add_text(p, p + 1);
          ++p;
        }
        break;
      case '[':
        // The try_ functions return 0 for no match and add no node in that case, so the next form
        // can be tried at the same place.
        if (d_.options.wikilinks && p + 1 < to && buf_[p + 1] == '[' && (e = try_wikilink(p, to, false))) {
          p = e;
        } else if (d_.options.footnotes && p + 1 < to && buf_[p + 1] == '^' && (e = try_footnote_ref(p, to))) {
          p = e;
        } else {
          // An opening bracket starts out as text. handle_close_bracket() rewrites this node into
          // a Start if a link is formed; otherwise it is emitted as it stands.
          push_bracket(add_text(p, p + 1), false, p + 1);
          ++p;
        }
        break;
      case '!':
        if (p + 1 < to && buf_[p + 1] == '[') {
          if (d_.options.wikilinks && p + 2 < to && buf_[p + 2] == '[' && (e = try_wikilink(p, to, true))) {
            p = e;
          } else {
            push_bracket(add_text(p, p + 2), true, p + 2);
            p += 2;
          }
        } else {
          add_text(p, p + 1);
          ++p;
        }
        break;
      case ']':
        p = handle_close_bracket(p, to);
        break;
      case '<':
        p = handle_lt(p, to);
        break;
      case '&': {
        std::string decoded;
        e = scan_entity(buf_, p, decoded);
        if (e != NPOS && e <= to) {
          Node n;
          n.bs = p;
          n.be = e;
          n.text = keep(std::move(decoded));
          n.own_text = true;
          append(n);
          p = e;
        } else {
          add_text(p, p + 1);
          ++p;
        }
        break;
      }
      default: {
        // Starting at p + 1 guarantees progress. The special bytes are ASCII, so a multi-byte
        // UTF-8 character is never split here.
        std::size_t q = p + 1;
        while (q < to && !is_special(buf_[q])) ++q;
        add_text(p, q);
        p = q;
      }
    }
  }
}

// For "foo  \n" the text [0, 5) is cut to [0, 3) and the hard break covers [3, 6). With a single
// space the text is cut too, but the soft break covers just the newline, so the space belongs to
// neither range.
std::size_t InlineParser::handle_newline(std::size_t p) {
  std::size_t sp = 0;
  while (sp < p && buf_[p - 1 - sp] == ' ') ++sp;
  if (tail_ >= 0) {
    Node& t = nodes_[static_cast<std::size_t>(tail_)];
    // Only raw text can be trimmed by moving its end: a node with own_text is emitted from its
    // stored text, whatever its range.
    if (t.kind == EventKind::Text && !t.own_text && t.dc == 0 && t.be == p && t.be > t.bs) {
      std::size_t cut = std::min(sp, t.be - t.bs);
      t.be -= cut;
      if (t.be == t.bs) t.dead = true;
    }
  }
  Node n;
  if (sp >= 2) {
    n.kind = EventKind::HardBreak;
    n.bs = p - sp;
  } else {
    n.kind = EventKind::SoftBreak;
    n.bs = p;
  }
  n.be = p + 1;
  append(n);
  return p + 1;
}

std::size_t InlineParser::handle_backslash(std::size_t p, std::size_t to) {
  if (p + 1 < to && buf_[p + 1] == '\n') {
    Node n;
    n.kind = EventKind::HardBreak;
    n.bs = p;
    n.be = p + 2;
    append(n);
    return p + 2;
  }
  // The range takes in the backslash while the text is the escaped character alone; own_text makes
  // emit() use that text. Before anything else the backslash is an ordinary character.
  if (p + 1 < to && is_ascii_punct(buf_[p + 1])) {
    Node n;
    n.bs = p;
    n.be = p + 2;
    n.text = persist(p + 1, p + 2, false);
    n.own_text = true;
    append(n);
    return p + 2;
  }
  add_text(p, p + 1);
  return p + 1;
}

std::size_t InlineParser::handle_backticks(std::size_t p, std::size_t to) {
  std::size_t q = p;
  while (q < to && buf_[q] == '`') ++q;
  std::size_t k = q - p;
  // The runs of the whole buffer are indexed once, by length, at the first backtick. A paragraph
  // with many unmatched runs then costs a binary search for each instead of a scan to the end.
  if (!backticks_scanned_) {
    backticks_scanned_ = true;
    for (std::size_t i = 0; i < buf_.size();) {
      if (buf_[i] != '`') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < buf_.size() && buf_[j] == '`') ++j;
      backticks_[j - i].push_back(i);
      i = j;
    }
  }
  std::size_t close = NPOS;
  auto it = backticks_.find(k);
  if (it != backticks_.end()) {
    // The starts were collected from left to right, so they are sorted. In "``a`b``" the runs of
    // length 2 start at 0 and 5; searching from q = 2 finds 5 and passes over the single backtick
    // at 3.
    auto pos = std::lower_bound(it->second.begin(), it->second.end(), q);
    if (pos != it->second.end() && *pos + k <= to) close = *pos;
  }
  if (close == NPOS) {
    // The whole run becomes text, so a shorter part of it is not tried as an opener.
    add_text(p, q);
    return q;
  }
  std::size_t cs = q, ce = close;
  std::string_view content = buf_.substr(cs, ce - cs);
  bool all_space = content.find_first_not_of(" \n") == NPOS;
  auto is_sp = [](char c) { return c == ' ' || c == '\n'; };
  // One space or newline goes from each side, and only when both sides have one: "` a `" yields
  // "a". Content made up of spaces alone is kept whole.
  if (!all_space && content.size() >= 2 && is_sp(content.front()) && is_sp(content.back())) {
    ++cs;
    --ce;
    content = buf_.substr(cs, ce - cs);
  }
  Node n;
  n.kind = EventKind::Code;
  n.bs = p;
  n.be = close + k;
  n.own_text = true;
  // Within a table cell "\|" stands for a plain pipe even in code, so the backslash is dropped
  // while the range still covers it.
  bool table_pipe = in_table_ && content.find("\\|") != NPOS;
  if (content.find('\n') == NPOS && !table_pipe) {
    n.text = persist(cs, ce, false);
  } else {
    std::string t;
    t.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\n')
        t += ' ';
      else if (table_pipe && content[i] == '\\' && i + 1 < content.size() && content[i + 1] == '|')
        continue;
      else
        t += content[i];
    }
    n.text = keep(std::move(t));
  }
  append(n);
  return close + k;
}

std::size_t InlineParser::handle_delims(std::size_t p, std::size_t to) {
  char c = buf_[p];
  std::size_t q = p;
  while (q < to && buf_[q] == c) ++q;
  std::size_t n = q - p;
  char32_t before = decode_before(buf_, p);
  std::size_t qi = q;
  // The end of the range counts as a newline, so a run standing there cannot open.
  char32_t after = q < to ? decode(buf_, qi) : U'\n';
  bool ws_before = is_unicode_whitespace(before), ws_after = is_unicode_whitespace(after);
  bool p_before = is_punctuation(before), p_after = is_punctuation(after);
  bool left = !ws_after && (!p_after || ws_before || p_before);
  bool right = !ws_before && (!p_before || ws_after || p_after);
  bool can_open = left, can_close = right;
  if (c == '_') {
    // Underscores inside a word must not open or close: in "a_b_c" the first run is both left- and
    // right-flanking with no punctuation before it, so can_open is false. The same place with '*'
    // would open.
    can_open = left && (!right || p_before);
    can_close = right && (!left || p_after);
  }
  int idx = add_text(p, q);
  if (c == '~' && n > 2) return q;
  if (!can_open && !can_close) return q;
  Node& node = nodes_[static_cast<std::size_t>(idx)];
  node.dc = c;
  // dcount falls as characters are paired off, while dorig keeps the full length for the
  // multiple-of-three test.
  node.dcount = node.dorig = static_cast<int>(n);
  node.can_open = can_open;
  node.can_close = can_close;
  node.dprev = delim_top_;
  if (delim_top_ >= 0) nodes_[static_cast<std::size_t>(delim_top_)].dnext = idx;
  delim_top_ = idx;
  return q;
}

void InlineParser::push_bracket(int node, bool image, std::size_t text_start) {
  // The bracket before now has another one inside its text, so handle_close_bracket() will not
  // look that text up as a label.
  if (!brackets_.empty()) brackets_.back().bracket_after = true;
  brackets_.push_back({node, image, true, false, delim_top_, text_start});
}

std::size_t InlineParser::handle_close_bracket(std::size_t p, std::size_t to) {
  // Brackets below the floor were opened outside the wikilink label being parsed, and a "]" inside
  // it may not close them.
  if (brackets_.size() <= bracket_floor_) {
    add_text(p, p + 1);
    return p + 1;
  }
  Bracket br = brackets_.back();
  // An inactive bracket stands before a finished link. It is used up as text, because links do not
  // nest.
  if (!br.active) {
    brackets_.pop_back();
    add_text(p, p + 1);
    return p + 1;
  }
  std::size_t after = p + 1;
  std::size_t end = NPOS;
  LinkType type = LinkType::Inline;
  std::string_view dest, title;
  if (after < to && buf_[after] == '(') {
    std::size_t q = skip_spnl(buf_, after + 1, to);
    std::string_view rd, rt;
    std::size_t d = q < to && buf_[q] == ')' ? q : scan_link_destination(buf_, q, rd);
    if (d != NPOS && d <= to) {
      std::size_t t = skip_spnl(buf_, d, to);
      std::size_t te = NPOS;
      // A title needs a gap after the destination, hence t > d.
      if (t > d && t < to && (buf_[t] == '"' || buf_[t] == '\'' || buf_[t] == '('))
        te = scan_link_title(buf_, t, rt);
      std::size_t r = te != NPOS && te <= to ? skip_spnl(buf_, te, to) : t;
      if (te == NPOS) rt = {};
      if (r < to && buf_[r] == ')') {
        end = r + 1;
        auto off = [&](std::string_view v) { return static_cast<std::size_t>(v.data() - buf_.data()); };
        dest = rd.empty() ? std::string_view() : persist(off(rd), off(rd) + rd.size(), true);
        title = rt.empty() ? std::string_view() : persist(off(rt), off(rt) + rt.size(), true);
      }
    }
  }
  // Reached too when a "(" did not lead to a valid inline link: in "[a](b c)" the label "a" is
  // still looked up, and if it is defined the link ends at p + 1 and "(b c)" is parsed as text.
  if (end == NPOS) {
    std::string_view label;
    bool have_label = false;
    std::size_t label_end = NPOS;
    if (after + 1 < to && buf_[after] == '[' && buf_[after + 1] == ']') {
      label_end = after + 2;
      type = LinkType::Collapsed;
    } else if (after < to && buf_[after] == '[') {
      label_end = scan_link_label(buf_, after);
      if (label_end != NPOS && label_end <= to) {
        label = buf_.substr(after + 1, label_end - after - 2);
        have_label = true;
        type = LinkType::Reference;
      } else {
        label_end = NPOS;
      }
    }
    // Covers both "[a][]" and "[a]", which use the bracket's own text. With a full "[a][b]" the
    // label is "b", and there is no falling back to "a" if that is undefined.
    if (!have_label && !br.bracket_after) {
      if (label_end == NPOS) type = LinkType::Shortcut;
      label = buf_.substr(br.text_start, p - br.text_start);
      have_label = label.size() <= 999;
    }
    if (have_label) {
      auto def = d_.refs.find(normalize_label(label));
      if (def != d_.refs.end()) {
        end = type == LinkType::Shortcut ? p + 1 : label_end;
        // These views point into the strings of d_.refs, so the definitions must outlive the
        // events.
        dest = def->second.dest;
        title = def->second.title;
      }
    }
  }
  if (end == NPOS) {
    brackets_.pop_back();
    add_text(p, p + 1);
    return p + 1;
  }
  Node& o = nodes_[static_cast<std::size_t>(br.node)];
  o.kind = EventKind::Start;
  o.tag = br.image ? Tag::Image : Tag::Link;
  o.be = end;
  o.dest = dest;
  o.title = title;
  o.link_type = type;
  // Copied before append(), which may reallocate nodes_ and leave o dangling. Start and End both
  // carry the range of the whole link.
  Node e = o;
  e.kind = EventKind::End;
  append(e);
  // Settles the emphasis inside the link text now, so that no run in it can pair with one outside.
  process_emphasis(br.delim_bottom);
  brackets_.pop_back();
  if (!br.image) {
    // Earlier "[" can no longer form a link around this one, but "![" still can form an image. An
    // inactive bracket ends the walk, since those before it were switched off along with it.
    for (std::size_t i = brackets_.size(); i > bracket_floor_; --i) {
      Bracket& b = brackets_[i - 1];
      if (b.image) continue;
      if (!b.active) break;
      b.active = false;
    }
  }
  return end;
}

std::size_t InlineParser::handle_lt(std::size_t p, std::size_t to) {
  std::size_t e = scan_autolink_uri(buf_, p);
  bool email = false;
  if (e == NPOS || e > to) {
    e = scan_autolink_email(buf_, p);
    email = true;
  }
  if (e != NPOS && e <= to) {
    Node s;
    s.kind = EventKind::Start;
    s.tag = Tag::Link;
    s.bs = p;
    s.be = e;
    s.link_type = email ? LinkType::Email : LinkType::Autolink;
    std::string_view inner = persist(p + 1, e - 1, false);
    // The destination gains the scheme, while the visible text stays the address as written.
    s.dest = email ? keep("mailto:" + std::string(inner)) : inner;
    append(s);
    add_text(p + 1, e - 1);
    Node en = s;
    en.kind = EventKind::End;
    append(en);
    return e;
  }
  e = scan_inline_html(buf_, p, html_caches_);
  if (e != NPOS && e <= to) {
    Node n;
    n.kind = EventKind::InlineHtml;
    n.bs = p;
    n.be = e;
    n.text = persist(p, e, false);
    n.own_text = true;
    append(n);
    return e;
  }
  add_text(p, p + 1);
  return p + 1;
}

std::size_t InlineParser::try_footnote_ref(std::size_t p, std::size_t to) {
  std::size_t q = p + 2;
  while (q < to && buf_[q] != ']' && buf_[q] != '[' && !is_ws(buf_[q])) ++q;
  if (q == p + 2 || q >= to || buf_[q] != ']') return 0;
  // Without a matching definition the text is left to ordinary bracket parsing. The lookup uses
  // the normalised label, but the event carries it as written.
  if (!d_.footnotes.count(normalize_label(buf_.substr(p + 2, q - p - 2)))) return 0;
  Node n;
  n.kind = EventKind::FootnoteReference;
  n.bs = p;
  n.be = q + 1;
  n.text = persist(p + 2, q, false);
  n.own_text = true;
  append(n);
  return q + 1;
}

// "[[target]]", "[[target|label]]" and "![[target]]"; the label is inline
// Markdown. The innermost "[[" before the first "]]" on the line wins.
std::size_t InlineParser::try_wikilink(std::size_t p, std::size_t to, bool image) {
  std::size_t open = p + (image ? 3 : 2);
  // In "[[[a]]" the first bracket fails here and becomes text, so the "[[" one byte later gets its
  // turn.
  if (open >= to || buf_[open] == '[') return 0;
  std::size_t close = find_cached(buf_, "]]", open, wiki_close_);
  if (close == NPOS || close + 2 > to) return 0;
  if (find_cached(buf_, "\n", open, wiki_newline_) < close) return 0;
  if (find_cached(buf_, "[[", open, wiki_open_) < close) return 0;
  std::size_t pipe = buf_.substr(open, close - open).find('|');
  bool labelled = pipe != NPOS;
  // For "[[a|b]]" open is 2, the pipe 3 and close 5: the target is [2, 3) and the label [4, 5).
  // Without a pipe the target runs up to close.
  pipe = labelled ? open + pipe : close;
  std::size_t ts = open, te = pipe;
  if (labelled && te > ts && buf_[te - 1] == '\\') --te;  // "\|" inside a table cell
  while (ts < te && is_space_or_tab(buf_[ts])) ++ts;
  while (te > ts && is_space_or_tab(buf_[te - 1])) --te;
  if (ts == te) return 0;
  Node s;
  s.kind = EventKind::Start;
  s.tag = image ? Tag::Image : Tag::Link;
  s.bs = p;
  s.be = close + 2;
  s.link_type = LinkType::Wikilink;
  s.labelled = labelled;
  s.dest = persist(ts, te, false);
  append(s);
  if (labelled) {
    std::size_t floor = bracket_floor_;
    // Raising the floor and noting the top delimiter closes the label off: its brackets and
    // emphasis pair among themselves, and what is left unmatched is dropped before the outer state
    // returns.
    bracket_floor_ = brackets_.size();
    int bottom = delim_top_;
    ++nesting_;
    parse_range(pipe + 1, close);
    --nesting_;
    process_emphasis(bottom);
    brackets_.resize(bracket_floor_);
    bracket_floor_ = floor;
  } else {
    add_text(ts, te);
  }
  Node e = s;
  e.kind = EventKind::End;
  append(e);
  if (!image) {
    for (std::size_t i = brackets_.size(); i > bracket_floor_; --i) {
      Bracket& b = brackets_[i - 1];
      if (b.image) continue;
      if (!b.active) break;
      b.active = false;
    }
  }
  return close + 2;
}

// Pairs the runs above `bottom`, a delimiter index or -1 for the whole list, and then takes the
// leftovers off the list. openers_bottom records, by character, by whether the closer can also
// open and by length modulo 3, how far back a search has already failed, so later closers of that
// kind do not repeat it.
void InlineParser::process_emphasis(int bottom) {
  int openers_bottom[3][6];
  for (auto& row : openers_bottom)
    for (int& v : row) v = bottom;
  int closer = delim_top_;
  while (closer >= 0 && nodes_[static_cast<std::size_t>(closer)].dprev != bottom)
    closer = nodes_[static_cast<std::size_t>(closer)].dprev;
  if (closer == bottom) closer = -1;
  while (closer >= 0) {
    // This reference and `op` below are stale once insert_emph() has added nodes, so neither is
    // used after that call.
    const Node& cl = nodes_[static_cast<std::size_t>(closer)];
    if (!cl.can_close) {
      closer = cl.dnext;
      continue;
    }
    int ci = delim_index(cl.dc);
    int oi = (cl.can_open ? 3 : 0) + cl.dorig % 3;
    int opener = cl.dprev;
    bool found = false;
    // Delimiters are numbered in text order, so a bound is a place: one
    // removed since it was set (between an opener and its closer) still
    // stops the walk back.
    while (opener >= 0 && opener > bottom && opener > openers_bottom[ci][oi]) {
      const Node& op = nodes_[static_cast<std::size_t>(opener)];
      if (op.can_open && op.dc == cl.dc) {
        if (cl.dc == '~') {
          if (op.dcount == cl.dcount) found = true;
        } else if (!((cl.can_open || op.can_close) && (op.dorig + cl.dorig) % 3 == 0 &&
                     !(op.dorig % 3 == 0 && cl.dorig % 3 == 0))) {
          found = true;
        }
        if (found) break;
      }
      opener = op.dprev;
    }
    int old = closer;
    if (found) {
      closer = insert_emph(opener, closer);
    } else {
      // The next run must be read before remove_delim() clears the link. A run that can also open
      // stays listed, as a later closer may need it.
      closer = cl.dnext;
      openers_bottom[ci][oi] = nodes_[static_cast<std::size_t>(old)].dprev;
      if (!nodes_[static_cast<std::size_t>(old)].can_open) remove_delim(old);
    }
  }
  while (delim_top_ >= 0 && delim_top_ != bottom) remove_delim(delim_top_);
}

// Uses characters from the inner sides of both runs and returns the closer to try next. For
// "***a***" the first call takes two, giving Strong over [1, 6), and returns the same closer; the
// second takes one, giving Emphasis over [0, 7). Its Start goes right after the opener and so
// lands outside the first.
int InlineParser::insert_emph(int opener, int closer) {
  auto at = [&](int i) -> Node& { return nodes_[static_cast<std::size_t>(i)]; };
  char dc = at(opener).dc;
  int use = dc == '~' ? at(opener).dcount : (at(opener).dcount >= 2 && at(closer).dcount >= 2 ? 2 : 1);
  Node s;
  s.kind = EventKind::Start;
  s.tag = dc == '~' ? Tag::Strikethrough : use == 2 ? Tag::Strong : Tag::Emphasis;
  s.bs = at(opener).be - static_cast<std::size_t>(use);
  s.be = at(closer).bs + static_cast<std::size_t>(use);
  at(opener).be -= static_cast<std::size_t>(use);
  at(opener).dcount -= use;
  at(closer).bs += static_cast<std::size_t>(use);
  at(closer).dcount -= use;
  Node e = s;
  e.kind = EventKind::End;
  insert_after(opener, s);
  insert_before(closer, e);
  // Runs between the pair can no longer match without crossing it, so they fall back to text.
  for (int d = at(closer).dprev; d >= 0 && d != opener;) {
    int pd = at(d).dprev;
    remove_delim(d);
    d = pd;
  }
  if (at(opener).dcount == 0) {
    at(opener).dead = true;
    remove_delim(opener);
  }
  if (at(closer).dcount == 0) {
    int next = at(closer).dnext;
    at(closer).dead = true;
    remove_delim(closer);
    return next;
  }
  return closer;
}

void InlineParser::emit(std::vector<Event>& out) {
  bool last_raw = false;
  for (int i = head_; i >= 0; i = nodes_[static_cast<std::size_t>(i)].next) {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    if (n.dead) continue;
    Event ev;
    ev.kind = n.kind;
    ev.tag = n.tag;
    ev.range = {map_start(n.bs), map_end(n.be)};
    switch (n.kind) {
      case EventKind::Text: {
        if (n.bs == n.be) continue;
        if (!n.own_text) {
          // Raw text stops at a newline, so it lies within one line and can be viewed in the
          // source directly.
          ev.text = src_.substr(ev.range.start, ev.range.end - ev.range.start);
          Event* prev = out.empty() ? nullptr : &out.back();
          // Joins raw pieces that touch in the source: "a*b" is three nodes but one Text event.
          // last_raw is set only after a push in this call, so prev is not null when it is read.
          if (last_raw && prev->kind == EventKind::Text && prev->range.end == ev.range.start) {
            prev->range.end = ev.range.end;
            prev->text = src_.substr(prev->range.start, prev->range.end - prev->range.start);
            continue;
          }
          last_raw = true;
          out.push_back(ev);
          continue;
        }
        ev.text = n.text;
        break;
      }
      case EventKind::Start:
      case EventKind::End:
        ev.dest = n.dest;
        ev.title = n.title;
        ev.link_type = n.link_type;
        ev.wikilink_labelled = n.labelled;
        break;
      default:
        ev.text = n.text;
        break;
    }
    last_raw = false;
    out.push_back(ev);
  }
}

}  // namespace md::detail
