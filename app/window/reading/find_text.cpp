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

FindText build_find_text(std::string_view text, const CharRanges& hidden) {
  FindText out;
  out.folded.reserve(text.size());
  out.bytes.reserve(text.size());
  out.spans.reserve(text.size());
  Folder folder;
  auto range = hidden.begin();
  std::int32_t offset = 0;
  for (std::size_t i = 0; i < text.size(); ++offset) {
    const gunichar c = next_char(text, i);
    while (range != hidden.end() && range->second <= offset) ++range;
    if (range != hidden.end() && range->first <= offset) continue;
    out.bytes.push_back(static_cast<std::uint32_t>(out.folded.size()));
    out.spans.push_back({offset, offset + 1});
    folder.append(out.folded, c);
  }
  return out;
}

std::string fold_query(std::string_view query) {
  std::string out;
  Folder folder;
  for (std::size_t i = 0; i < query.size();) folder.append(out, next_char(query, i));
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
