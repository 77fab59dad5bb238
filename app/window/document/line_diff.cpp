#include "app/window/document/line_diff.hpp"

#include <algorithm>
#include <cstdint>

namespace vesk {

namespace {

// Myers' greedy forward search, keeping each round's furthest reaches to
// walk the path back.
std::vector<LineHunk> shortest_edit(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                                    std::size_t lo_a, std::size_t hi_a, std::size_t lo_b, std::size_t hi_b,
                                    std::size_t max_edits, bool& gave_up) {
  const auto n = static_cast<std::int64_t>(hi_a - lo_a), m = static_cast<std::int64_t>(hi_b - lo_b);
  const std::int64_t limit = std::min<std::int64_t>(n + m, static_cast<std::int64_t>(max_edits));
  const std::int64_t offset = limit + 1;
  std::vector<std::int64_t> v(static_cast<std::size_t>(2 * offset + 1), 0);
  std::vector<std::vector<std::int64_t>> trace;
  auto same = [&](std::int64_t x, std::int64_t y) {
    return a[lo_a + static_cast<std::size_t>(x)] == b[lo_b + static_cast<std::size_t>(y)];
  };
  std::int64_t found = -1;
  for (std::int64_t d = 0; d <= limit && found < 0; ++d) {
    // Only diagonals -d-1 .. d+1 matter in round d.
    trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset])) ? v[k + 1 + offset]
                                                                                     : v[k - 1 + offset] + 1;
      std::int64_t y = x - k;
      while (x < n && y < m && same(x, y)) ++x, ++y;
      v[k + offset] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) {
    gave_up = true;
    return {};
  }
  // Walk back: each round d took one insertion or deletion before a run of equal lines.
  std::vector<std::pair<std::int64_t, std::int64_t>> edits;  // where each edit starts
  std::vector<char> kinds;                                     // 'd' deletes a[x], 'i' inserts b[y]
  std::int64_t x = n, y = m;
  for (std::int64_t d = found; d > 0; --d) {
    const auto& vd = trace[static_cast<std::size_t>(d)];
    auto at = [&](std::int64_t k) { return vd[static_cast<std::size_t>(k + d + 1)]; };
    const std::int64_t k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const std::int64_t prev_k = down ? k + 1 : k - 1;
    const std::int64_t prev_x = at(prev_k), prev_y = prev_x - prev_k;
    edits.emplace_back(prev_x, prev_y);
    kinds.push_back(down ? 'i' : 'd');
    x = prev_x;
    y = prev_y;
  }
  std::reverse(edits.begin(), edits.end());
  std::reverse(kinds.begin(), kinds.end());
  std::vector<LineHunk> hunks;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto [ex, ey] = edits[i];
    const std::size_t ax = lo_a + static_cast<std::size_t>(ex), by = lo_b + static_cast<std::size_t>(ey);
    const std::size_t ax2 = ax + (kinds[i] == 'd'), by2 = by + (kinds[i] == 'i');
    if (!hunks.empty() && hunks.back().a_end == ax && hunks.back().b_end == by) {
      hunks.back().a_end = ax2;
      hunks.back().b_end = by2;
    } else {
      hunks.push_back({ax, ax2, by, by2});
    }
  }
  return hunks;
}

}  // namespace

std::vector<LineHunk> line_hunks(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                 std::size_t max_edits) {
  return line_hunks(std::vector<std::string_view>(a.begin(), a.end()), std::vector<std::string_view>(b.begin(), b.end()),
                    max_edits);
}

std::vector<LineHunk> line_hunks(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                                 std::size_t max_edits) {
  std::size_t lo = 0;
  while (lo < a.size() && lo < b.size() && a[lo] == b[lo]) ++lo;
  std::size_t hi_a = a.size(), hi_b = b.size();
  while (hi_a > lo && hi_b > lo && a[hi_a - 1] == b[hi_b - 1]) --hi_a, --hi_b;
  if (lo == hi_a && lo == hi_b) return {};
  bool gave_up = false;
  auto hunks = shortest_edit(a, b, lo, hi_a, lo, hi_b, max_edits, gave_up);
  if (gave_up) return {{lo, hi_a, lo, hi_b}};
  return hunks;
}

std::vector<std::string_view> split_after_newlines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

namespace {

// The bytes of the whole lines `a` and `b` share at their start.
std::size_t common_head_lines(std::string_view a, std::string_view b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ia == a.end() && ib == b.end()) return a.size();
  const std::string_view same = a.substr(0, static_cast<std::size_t>(ia - a.begin()));
  const std::size_t nl = same.rfind('\n');
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The bytes of the whole lines `a` and `b` share at their end.
std::size_t common_tail_lines(std::string_view a, std::string_view b) {
  const auto [ia, ib] = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  const auto n = static_cast<std::size_t>(ia - a.rbegin());
  // The shared bytes start a line where both texts begin or have a line break before.
  if ((n == a.size() || a[a.size() - n - 1] == '\n') && (n == b.size() || b[b.size() - n - 1] == '\n')) return n;
  const std::size_t nl = a.substr(a.size() - n).find('\n');
  return nl == std::string_view::npos ? 0 : n - nl - 1;
}

std::size_t shift_in_lines(std::string_view before, std::string_view after, std::size_t offset) {
  const auto a = split_after_newlines(before), b = split_after_newlines(after);
  // The line holding the offset, and the offset inside it.
  std::size_t line = 0, line_start = 0;
  while (line < a.size() && line_start + a[line].size() <= offset) line_start += a[line++].size();
  const std::size_t inside = offset - line_start;
  std::size_t new_line = line;
  bool replaced = false;
  for (const auto& h : line_hunks(a, b)) {
    if (h.a_start > line) break;
    if (line < h.a_end) {
      new_line = h.b_start;
      replaced = true;
      break;
    }
    new_line = line - h.a_end + h.b_end;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < new_line && i < b.size(); ++i) out += b[i].size();
  if (!replaced && new_line < b.size()) out += std::min(inside, b[new_line].size());
  return std::min(out, after.size());
}

}  // namespace

std::size_t shift_offset(std::string_view before, std::string_view after, std::size_t offset) {
  // The lines both texts share at their ends are compared as bytes; only
  // those between are compared line by line (a long note changed on disk
  // holds hundreds of thousands of lines, nearly all the same).
  const std::size_t head = common_head_lines(before, after);
  if (offset < head) return offset;
  const std::size_t tail = common_tail_lines(before.substr(head), after.substr(head));
  if (offset >= before.size() - tail) return std::min(offset - before.size() + after.size(), after.size());
  return head + shift_in_lines(before.substr(head, before.size() - tail - head),
                               after.substr(head, after.size() - tail - head), offset - head);
}

}  // namespace vesk
