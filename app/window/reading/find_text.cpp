#include "app/window/reading/find_text.hpp"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace vesk {

namespace {

// Case-folded and decomposed, as GTK's own case-insensitive search compares
// (so "É" finds "é" written either way). Other characters than ASCII are
// rare enough in notes to take GLib's way, remembered per character.
class Folder {
 public:
  void append(std::string& out, gunichar c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(g_ascii_tolower(static_cast<char>(c))));
      return;
    }
    auto [it, fresh] = cache_.try_emplace(c);
    if (fresh) it->second = fold(c);
    out += it->second;
  }

 private:
  static std::string fold(gunichar c) {
    char utf8[6];
    const int n = g_unichar_to_utf8(c, utf8);
    char* folded = g_utf8_casefold(utf8, n);
    char* normal = g_utf8_normalize(folded, -1, G_NORMALIZE_NFD);
    std::string out = normal ? normal : folded;
    g_free(normal);
    g_free(folded);
    return out;
  }

  std::unordered_map<gunichar, std::string> cache_;
};

gunichar next_char(std::string_view text, std::size_t& i) {
  const char* p = text.data() + i;
  const gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(text.size() - i));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++i;  // a buffer's text is valid; never stall on a bad byte all the same
    return 0xFFFD;
  }
  i = static_cast<std::size_t>(g_utf8_next_char(p) - text.data());
  return c;
}

}  // namespace

namespace {

constexpr gunichar NARROW_SPACE = 0x202F;
// The folded form of a gap of padding alone: a typed space or nothing.
constexpr char PAD = '\x01';

// Whether `offset` lies in one of `ranges`, walking `at` along them (the
// offsets asked for only grow).
bool inside(const CharRanges& ranges, CharRanges::const_iterator& at, std::int32_t offset) {
  while (at != ranges.end() && at->second <= offset) ++at;
  return at != ranges.end() && at->first <= offset;
}

// One buffer character and what the layout says of it.
struct Shown {
  std::int32_t offset = 0;
  gunichar c = 0;
  bool hidden = false;
  bool space_break = false;
  bool word_break = false;
};

// Puts characters into a FindText in the order they are read.
class Builder {
 public:
  explicit Builder(std::size_t size) {
    out_.folded.reserve(size);
    out_.bytes.reserve(size);
    out_.spans.reserve(size);
  }

  // A character read where it stands.
  void add(const Shown& s) {
    if (s.hidden) return;
    if (s.c == ' ') return gap_.push_back({s.offset, s.offset + 1, Gap::Space});
    if (s.c == NARROW_SPACE) return gap_.push_back({s.offset, s.offset + 1, Gap::Pad});
    if (s.space_break) return gap_.push_back({s.offset, s.offset + 1, Gap::Break});
    end_gap();
    unit({s.offset, s.offset + 1});
    folder_.append(out_.folded, s.c == static_cast<gunichar>(PAD) ? 0xFFFD : s.c);
  }
  // A space the layout took away: the reader sees the text go on in the
  // next line after `at`.
  void space_at(std::int32_t at) { gap_.push_back({at, at, Gap::Break}); }
  // What keeps apart the text on either side (a table's tab or line break).
  void apart(const Shown& s, char c) {
    if (s.hidden) return;
    end_gap();
    unit({s.offset, s.offset + 1});
    out_.folded.push_back(c);
  }
  // The next unit stands somewhere else than after the last one.
  void jump() { jump_ = true; }

  FindText finish() {
    end_gap();
    return std::move(out_);
  }

 private:
  struct Gap {
    enum Kind { Space, Pad, Break };
    std::int32_t start, end;
    Kind kind;
  };

  void unit(CharSpan span) {
    if (jump_) out_.jumps.push_back(static_cast<std::uint32_t>(out_.bytes.size()));
    // A join the layout took away stands for no character: the one after it jumps too.
    jump_ = span.start == span.end;
    out_.bytes.push_back(static_cast<std::uint32_t>(out_.folded.size()));
    out_.spans.push_back(span);
  }

  // The spaces since the last other character: each its own when they are
  // plain spaces, else one.
  void end_gap() {
    if (gap_.empty()) return;
    const bool plain = std::all_of(gap_.begin(), gap_.end(), [](const Gap& g) { return g.kind == Gap::Space; });
    const bool pad = std::all_of(gap_.begin(), gap_.end(), [](const Gap& g) { return g.kind == Gap::Pad; });
    if (plain) {
      for (const Gap& g : gap_) {
        unit({g.start, g.end});
        out_.folded.push_back(' ');
      }
    } else {
      unit({gap_.front().start, std::max(gap_.front().start, gap_.back().end)});
      out_.folded.push_back(pad ? PAD : ' ');
    }
    gap_.clear();
  }

  FindText out_;
  Folder folder_;
  std::vector<Gap> gap_;
  bool jump_ = false;
};

// A table row read a column at a time. Its lines hold the cells' pieces
// apart by tabs; the character after a piece tells whether the cell goes on
// in the next line, and with a space or without. Kept from row to row, so
// that a note of many tables allocates once.
class RowReader {
 public:
  void read(Builder& b, const std::vector<Shown>& row) {
    pieces_.clear();
    lines_.assign(1, 0);
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= row.size(); ++i) {
      if (i < row.size() && row[i].c != '\t' && row[i].c != '\n') continue;
      pieces_.push_back({begin, i});
      begin = i + 1;
      if (i < row.size() && row[i].c == '\n') lines_.push_back(pieces_.size());
    }
    lines_.push_back(pieces_.size());
    std::size_t columns = 0;
    for (std::size_t line = 0; line + 1 < lines_.size(); ++line)
      columns = std::max(columns, lines_[line + 1] - lines_[line]);
    for (std::size_t column = 0; column < columns; ++column) {
      const Shown* after = nullptr;  // what follows the column's last piece
      for (std::size_t line = 0; line + 1 < lines_.size(); ++line) {
        if (lines_[line] + column >= lines_[line + 1]) continue;
        const Piece p = pieces_[lines_[line] + column];
        if (after && !after->hidden) {
          if (after->space_break)
            b.space_at(after->offset);
          else if (!after->word_break)
            b.apart(*after, '\n');
        }
        b.jump();
        for (std::size_t i = p.begin; i < p.end; ++i) b.add(row[i]);
        after = p.end < row.size() ? &row[p.end] : nullptr;
      }
      if (after && column + 1 < columns) b.apart(*after, '\t');
    }
    b.jump();
  }

 private:
  struct Piece {
    std::size_t begin, end;  // into the row; `end` is the tab or line break after it, if any
  };
  std::vector<Piece> pieces_;     // line after line
  std::vector<std::size_t> lines_;  // where each line's pieces begin, and their end
};

}  // namespace

void add_table_rows(CharRanges& rows, const std::vector<std::int32_t>& row_starts, std::int32_t end) {
  for (std::size_t i = 0; i < row_starts.size(); ++i) {
    // A row ends before the line break that starts the next one.
    const std::int32_t last = i + 1 < row_starts.size() ? row_starts[i + 1] - 1 : end;
    if (last > row_starts[i]) rows.push_back({row_starts[i], last});
  }
}

FindText build_find_text(std::string_view text, const ShownLayout& layout) {
  Builder b(text.size());
  auto in_hidden = layout.hidden.begin(), in_break = layout.space_breaks.begin();
  auto in_word = layout.word_breaks.begin(), in_row = layout.table_rows.begin();
  std::vector<Shown> row;
  RowReader reader;
  std::int32_t offset = 0;
  for (std::size_t i = 0; i < text.size(); ++offset) {
    const gunichar c = next_char(text, i);
    const Shown s{offset, c, inside(layout.hidden, in_hidden, offset), inside(layout.space_breaks, in_break, offset),
                  inside(layout.word_breaks, in_word, offset)};
    if (!inside(layout.table_rows, in_row, offset)) {
      b.add(s);
      continue;
    }
    row.push_back(s);
    if (offset + 1 == in_row->second) {
      reader.read(b, row);
      row.clear();
    }
  }
  if (!row.empty()) reader.read(b, row);
  return b.finish();
}

std::string fold_query(std::string_view query) {
  std::string out;
  Folder folder;
  for (std::size_t i = 0; i < query.size();) {
    const gunichar c = next_char(query, i);
    folder.append(out, c == NARROW_SPACE ? ' ' : c);
  }
  return out;
}

namespace {

// Where `needle` ends when it matches `hay` from byte `at`, or npos. A pad
// takes a space of the needle when it has one there, else nothing: the
// character after a gap is never a space, so that choice is the only one.
std::size_t match_end(std::string_view hay, std::string_view needle, std::size_t at) {
  std::size_t h = at;
  for (std::size_t n = 0; n < needle.size(); ++h) {
    if (h == hay.size()) return std::string_view::npos;
    if (hay[h] == PAD) {
      if (needle[n] == ' ') ++n;
    } else if (hay[h] == needle[n]) {
      ++n;
    } else {
      return std::string_view::npos;
    }
  }
  return h;
}

// The match of units [first, after): one range, or its pieces where the
// text jumps. None when it holds no character of the buffer.
std::optional<FindMatch> match_of(const FindText& text, std::size_t first, std::size_t after) {
  const auto& spans = text.spans;
  auto jump = std::lower_bound(text.jumps.begin(), text.jumps.end(), first);
  if (jump == text.jumps.end() || *jump >= after) return FindMatch{spans[first].start, spans[after - 1].end};
  std::vector<std::pair<std::int32_t, std::int32_t>> parts;
  bool split = false;
  for (std::size_t u = first; u < after; ++u) {
    if (jump != text.jumps.end() && *jump == u) {
      split = true;
      ++jump;
    }
    if (spans[u].start == spans[u].end) continue;
    if (parts.empty() || split)
      parts.push_back({spans[u].start, spans[u].end});
    else
      parts.back().second = spans[u].end;
    split = false;
  }
  if (parts.empty()) return std::nullopt;
  FindMatch m{parts.front().first, parts.back().second};
  if (parts.size() > 1) m.parts = std::move(parts);
  return m;
}

}  // namespace

std::vector<FindMatch> find_all(const FindText& text, std::string_view query, std::size_t limit) {
  std::vector<FindMatch> matches;
  const std::string needle = fold_query(query);
  if (needle.empty()) return matches;
  const std::string_view hay = text.folded;
  const auto& bytes = text.bytes;
  // The unit that begins at byte `b`, or none.
  auto unit_at = [&bytes](std::size_t b) -> std::ptrdiff_t {
    const auto it = std::lower_bound(bytes.begin(), bytes.end(), b);
    return it != bytes.end() && *it == b ? it - bytes.begin() : -1;
  };
  // A needle's first space may be taken by a pad.
  const std::string_view firsts = needle[0] == ' ' ? std::string_view(" \x01", 2) : std::string_view(needle.data(), 1);
  for (std::size_t from = 0; matches.size() < limit;) {
    const std::size_t at = hay.find_first_of(firsts, from);
    if (at == std::string_view::npos) break;
    const std::size_t end = match_end(hay, needle, at);
    if (end == std::string_view::npos) {
      from = at + 1;
      continue;
    }
    const std::ptrdiff_t first = unit_at(at);
    const std::ptrdiff_t after = end == hay.size() ? static_cast<std::ptrdiff_t>(bytes.size()) : unit_at(end);
    if (first < 0 || after < 0) {
      from = at + 1;  // inside a character's folded form
      continue;
    }
    if (auto m = match_of(text, static_cast<std::size_t>(first), static_cast<std::size_t>(after)))
      matches.push_back(std::move(*m));
    from = end;
  }
  return matches;
}

}  // namespace vesk
