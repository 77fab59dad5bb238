// The inline pass over one leaf block: a flat list of nodes with a delimiter
// stack for emphasis and a bracket stack for links, then events in order.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "markdown/document.hpp"
#include "markdown/scan.hpp"

namespace md::detail {

class InlineParser {
 public:
  InlineParser(const Document& doc, std::deque<std::string>& arena) : d_(doc), src_(doc.text), arena_(arena) {}

  // Begins the inline pass over `count` lines. The first line starts at
  // `first_start` (after a task marker); trailing white space of the last line
  // is not content.
  void begin(const Line* lines, std::size_t count, std::size_t first_start, bool in_table);
  // Appends the next events of the lines begun; true once all are out. A
  // long paragraph goes out a part at a time, each ending at a line break
  // where no emphasis or link is open: its lines' nodes and events all at
  // once took hundreds of bytes a line (a log piped in is one paragraph).
  bool next_events(std::vector<Event>& out);
  // Appends all the inline events of `count` lines.
  void parse(const Line* lines, std::size_t count, std::size_t first_start, bool in_table,
             std::vector<Event>& out);

 private:
  struct Seg {
    std::size_t buf, src, len, eol_start, eol_end;
  };
  struct Node {
    EventKind kind = EventKind::Text;
    Tag tag = Tag::Paragraph;
    std::size_t bs = 0, be = 0;
    std::string_view text;
    bool own_text = false;
    std::string_view dest, title;
    LinkType link_type = LinkType::Inline;
    bool labelled = false;
    int prev = -1, next = -1;
    char dc = 0;
    int dcount = 0, dorig = 0;
    bool can_open = false, can_close = false;
    int dprev = -1, dnext = -1;
    bool dead = false;
  };
  struct Bracket {
    int node;
    bool image;
    bool active;
    bool bracket_after;
    int delim_bottom;
    std::size_t text_start;
  };

  const Document& d_;
  std::string_view src_;
  std::deque<std::string>& arena_;
  bool in_table_ = false;
  std::string copy_;
  std::string_view buf_;
  std::vector<Seg> segs_;
  std::vector<Node> nodes_;
  int head_ = -1, tail_ = -1;
  int delim_top_ = -1;
  std::vector<Bracket> brackets_;
  std::size_t bracket_floor_ = 0;
  std::size_t resume_at_ = 0;  // where the next part begins
  bool paused_ = false;
  int nesting_ = 0;  // parse_range inside a link's label
  std::unordered_map<std::size_t, std::vector<std::size_t>> backticks_;
  bool backticks_scanned_ = false;
  HtmlCaches html_caches_;
  FindCache wiki_close_, wiki_open_, wiki_newline_;

  std::size_t map_start(std::size_t b) const;
  std::size_t map_end(std::size_t b) const;
  std::string_view persist(std::size_t bs, std::size_t be, bool unescape_it);
  std::string_view keep(std::string s);

  int append(Node n);
  int insert_after(int at, Node n);
  int insert_before(int at, Node n);
  int add_text(std::size_t bs, std::size_t be);
  void remove_delim(int idx);

  void parse_range(std::size_t from, std::size_t to);
  std::size_t handle_newline(std::size_t p);
  std::size_t handle_backslash(std::size_t p, std::size_t to);
  std::size_t handle_backticks(std::size_t p, std::size_t to);
  std::size_t handle_delims(std::size_t p, std::size_t to);
  std::size_t handle_close_bracket(std::size_t p, std::size_t to);
  std::size_t handle_lt(std::size_t p, std::size_t to);
  std::size_t try_wikilink(std::size_t p, std::size_t to, bool image);
  std::size_t try_footnote_ref(std::size_t p, std::size_t to);
  void push_bracket(int node, bool image, std::size_t text_start);
  void process_emphasis(int bottom);
  int insert_emph(int opener, int closer);
  void emit(std::vector<Event>& out);
};

}  // namespace md::detail
