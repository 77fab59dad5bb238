#include "app/window/reading/find_text.hpp"

#include <glib.h>

#include <algorithm>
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

// Whether `offset` lies in one of `ranges`, walking `at` along them (the
// offsets asked for only grow).
bool inside(const CharRanges& ranges, CharRanges::const_iterator& at, std::int32_t offset) {
  while (at != ranges.end() && at->second <= offset) ++at;
  return at != ranges.end() && at->first <= offset;
}

}  // namespace

FindText build_find_text(std::string_view text, const CharRanges& hidden, const CharRanges& space_breaks) {
  FindText out;
  out.folded.reserve(text.size());
  out.bytes.reserve(text.size());
  out.spans.reserve(text.size());
  auto unit = [&out](std::int32_t start, std::int32_t end) {
    out.bytes.push_back(static_cast<std::uint32_t>(out.folded.size()));
    out.spans.push_back({start, end});
  };
  // The visible spaces since the last other character, and whether one of
  // them stands for a space without being one.
  std::vector<std::int32_t> gap;
  bool soft_gap = false;
  auto end_gap = [&] {
    if (soft_gap) {
      unit(gap.front(), gap.back() + 1);
      out.folded.push_back(' ');
    } else {
      for (std::int32_t at : gap) {
        unit(at, at + 1);
        out.folded.push_back(' ');
      }
    }
    gap.clear();
    soft_gap = false;
  };
  Folder folder;
  auto in_hidden = hidden.begin(), in_break = space_breaks.begin();
  std::int32_t offset = 0;
  for (std::size_t i = 0; i < text.size(); ++offset) {
    const gunichar c = next_char(text, i);
    if (inside(hidden, in_hidden, offset)) continue;
    const bool soft = c == NARROW_SPACE || inside(space_breaks, in_break, offset);
    if (soft || c == ' ') {
      gap.push_back(offset);
      soft_gap = soft_gap || soft;
      continue;
    }
    end_gap();
    unit(offset, offset + 1);
    folder.append(out.folded, c);
  }
  end_gap();
  return out;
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
  for (std::size_t from = 0; matches.size() < limit;) {
    const std::size_t at = hay.find(needle, from);
    if (at == std::string_view::npos) break;
    const std::size_t end = at + needle.size();
    const std::ptrdiff_t first = unit_at(at);
    const std::ptrdiff_t after = end == hay.size() ? static_cast<std::ptrdiff_t>(bytes.size()) : unit_at(end);
    if (first < 0 || after < 0) {
      from = at + 1;  // inside a character's folded form
      continue;
    }
    matches.push_back({text.spans[static_cast<std::size_t>(first)].start,
                       text.spans[static_cast<std::size_t>(after - 1)].end});
    from = end;
  }
  return matches;
}

}  // namespace vesk
