/*
 * Divides a pixel width among a table's columns and turns column widths into tab stops and a text
 * key. The functions share no state and meet only through arguments: the limit for a view can
 * bound the division, the divided widths can place the stops, and stops and a width make the key.
 * Column widths leave out the gaps, which are counted apart.
 */
#include "app/render/table.hpp"

#include <algorithm>
#include <numeric>

namespace vesk {
namespace {

int64_t sum(const std::vector<int32_t>& v) { return std::accumulate(v.begin(), v.end(), int64_t{0}); }

ColumnAlign align_at(const std::vector<ColumnAlign>& aligns, size_t c) {
  return c < aligns.size() ? aligns[c] : ColumnAlign::None;
}

// Cuts the widest columns down to one level, no lower than TABLE_MIN_COLUMN,
// so that the widths add up to `room` (at least TABLE_MIN_COLUMN a column):
// the narrow columns keep their widths, and the pixels the level leaves over
// go one each to the first of the cut columns.
void level_widths(std::vector<int32_t>& w, int64_t room) {
  auto kept_below = [&](int64_t level) {
    int64_t total = 0;
    for (int32_t x : w) total += std::min<int64_t>(x, level);
    return total;
  };
  // Halving works because a higher level never takes less room. With widths 50, 160, 160 and room
  // 301 the level is 125, and the pixel left over makes them 50, 126, 125.
  int64_t lo = TABLE_MIN_COLUMN, hi = *std::max_element(w.begin(), w.end());
  while (lo < hi) {  // the highest level whose columns fit the room
    // Rounded up: rounded down, mid would equal lo once hi is lo + 1, and the loop would not end.
    const int64_t mid = (lo + hi + 1) / 2;
    if (kept_below(mid) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  int64_t left_over = room - kept_below(lo);
  for (int32_t& x : w) {
    if (x <= lo) continue;
    x = static_cast<int32_t>(lo + (left_over > 0 ? 1 : 0));
    if (left_over > 0) --left_over;
  }
}

}  // namespace

int32_t table_gaps(size_t columns) {
  return columns > 0 ? TABLE_COLUMN_GAP * static_cast<int32_t>(columns - 1) : 0;
}

bool table_fits(const std::vector<int32_t>& natural, int32_t limit) {
  return sum(natural) + table_gaps(natural.size()) <= limit;
}

std::vector<int32_t> divide_table_widths(const std::vector<int32_t>& nat,
                                         const std::vector<int32_t>& min, int32_t limit) {
  const size_t n = nat.size();
  std::vector<int32_t> w = nat;
  if (n == 0) return w;
  // level_widths relies on this lower bound. Under a very small limit the widths therefore add up
  // to more than the limit.
  const int64_t avail = std::max<int64_t>(int64_t{limit} - table_gaps(n), int64_t{TABLE_MIN_COLUMN} * n);
  if (sum(nat) <= avail) return w;

  std::vector<bool> open(n, true);
  size_t open_count = n;
  int64_t rem = avail;
  // Settles columns no wider than an equal share and divides what they leave among the rest, until
  // a pass settles none. For naturals 60, 300, 600 and 360 available, the share is 120 and 60
  // settles; the other 300 pixels make a share of 150, so both wide columns stay open.
  for (bool settled = true; settled && open_count > 0;) {
    settled = false;
    const int64_t share = rem / static_cast<int64_t>(open_count);
    for (size_t c = 0; c < n; ++c) {
      if (open[c] && nat[c] <= share) {
        open[c] = false;
        --open_count;
        rem -= nat[c];
        settled = true;
      }
    }
  }

  int64_t open_total = 0;
  for (size_t c = 0; c < n; ++c) {
    if (open[c]) open_total += nat[c];
  }
  const int64_t s = std::max<int64_t>(open_total, 1);
  const int64_t cap = (2 * avail) / 5;
  auto word_floor = [&](size_t c) {
    int64_t m = c < min.size() ? min[c] : nat[c];
    return std::min({cap, m, int64_t{nat[c]}});
  };
  auto floor_of = [&](size_t c) { return std::max<int64_t>(TABLE_MIN_COLUMN, word_floor(c)); };
  // In that example 300 pixels in proportion give 100 and 200. A minimum of 130 for the middle
  // column, below the cap of 144, lifts it to 130, and the sum is 30 too large.
  for (size_t c = 0; c < n; ++c) {
    if (!open[c]) continue;
    int64_t v = int64_t{nat[c]} * rem / s;
    v = std::max(v, word_floor(c));
    w[c] = static_cast<int32_t>(std::max<int64_t>(v, TABLE_MIN_COLUMN));
  }

  int64_t excess = sum(w) - avail;
  // Takes from the open column furthest above its floor, the last one on a tie. A round either
  // clears the excess or brings a column to its floor, so the loop ends. In the example a last
  // column with minimum 80 can spare 120 and drops from 200 to 170.
  while (excess > 0) {
    size_t best = n;
    int64_t best_slack = 0;
    for (size_t c = 0; c < n; ++c) {
      if (!open[c]) continue;
      int64_t slack = w[c] - floor_of(c);
      if (best == n || slack >= best_slack) {
        best = c;
        best_slack = slack;
      }
    }
    int64_t reduce = std::min(excess, best_slack);
    if (best == n || reduce <= 0) break;
    w[best] -= static_cast<int32_t>(reduce);
    excess -= reduce;
  }
  // Reached when the floors alone exceed the room, as with three columns at the 2/5 cap. Settled
  // columns can be cut here too.
  if (excess > 0) level_widths(w, avail);
  return w;
}

namespace {

// A quote's text stands 18 pixels in; a callout's box ends 16 before the right margin.
struct Holder {
  int32_t inset = 0, right = 0;
  bool top_level() const { return inset == 0 && right == 0; }
};

Holder holder_of(bool quoted, int32_t item_indent) {
  return {(quoted ? 18 : 0) + item_indent, quoted ? 16 : 0};
}

}  // namespace

int32_t table_width_limit(int32_t width, int32_t m, bool quoted, int32_t item_indent) {
  const Holder h = holder_of(quoted, item_indent);
  // A view 1000 wide with margin 200 gives max(944, 600) = 944.
  if (h.top_level()) return std::max(std::min(width - 56, 1200), width - 2 * m);
  return width - 2 * m - h.inset - h.right;
}

int32_t table_left_margin(int32_t t, int32_t width, int32_t m, bool quoted, int32_t item_indent) {
  const Holder h = holder_of(quoted, item_indent);
  if (!h.top_level()) return m + h.inset;
  // In that view a table of 800 exceeds the column's 600 and starts at 100.
  return t > width - 2 * m ? std::max(28, (width - t) / 2) : m;
}

std::vector<TabStop> table_tab_stops(const std::vector<int32_t>& widths,
                                     const std::vector<ColumnAlign>& aligns) {
  std::vector<TabStop> stops;
  if (widths.empty()) return stops;
  switch (align_at(aligns, 0)) {
    case ColumnAlign::Right: stops.push_back({ColumnAlign::Right, widths[0]}); break;
    case ColumnAlign::Center: stops.push_back({ColumnAlign::Center, widths[0] / 2}); break;
    default: break;
  }
  // A first column aligned left needs no stop, so there may be one stop fewer than columns. With
  // widths 100 and 80 and the second aligned right, x is 128 and the stop lies at 208, that
  // column's right edge.
  int32_t x = widths[0] + TABLE_COLUMN_GAP;
  for (size_t c = 1; c < widths.size(); ++c) {
    switch (align_at(aligns, c)) {
      case ColumnAlign::Right: stops.push_back({ColumnAlign::Right, x + widths[c]}); break;
      case ColumnAlign::Center: stops.push_back({ColumnAlign::Center, x + widths[c] / 2}); break;
      default: stops.push_back({ColumnAlign::Left, x}); break;
    }
    x += widths[c] + TABLE_COLUMN_GAP;
  }
  return stops;
}

// A key looks like "Left128,Right296|400". The width tells apart tables of one left column, which
// have no stops.
std::string table_layout_key(const std::vector<TabStop>& stops, int32_t width) {
  std::string key;
  for (size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) key += ',';
    switch (stops[i].align) {
      case ColumnAlign::Right: key += "Right"; break;
      case ColumnAlign::Center: key += "Center"; break;
      default: key += "Left"; break;
    }
    key += std::to_string(stops[i].position);
  }
  key += '|';
  key += std::to_string(width);
  return key;
}

}  // namespace vesk
