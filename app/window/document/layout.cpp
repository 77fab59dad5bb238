#include "app/window/document/layout.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

std::int32_t reading_margin(double font_px, std::int32_t width) {
  const auto column = static_cast<std::int32_t>(font_px * 40.8);
  return std::max(28, (width - column) / 2);
}

std::int32_t table_left_margin(std::int32_t t, std::int32_t width, std::int32_t m, bool quoted) {
  if (quoted && t <= width - 2 * m - 34) return m + 18;
  return t > width - 2 * m ? std::max(28, (width - t) / 2) : m;
}

std::int32_t table_width_limit(std::int32_t width, std::int32_t m) {
  return std::max(std::min(width - 56, 1200), width - 2 * m);
}

std::array<TagMargin, 13> tag_margins(std::int32_t m, double font_px) {
  const auto v = static_cast<std::int32_t>(1.2 * font_px * 0.82);
  const auto b = static_cast<std::int32_t>(font_px * 1.7999999999999998);
  // Inside a quote or callout everything starts at its text margin, m + 18;
  // a code block's box there ends 16 px before the callout's right margin.
  const std::int32_t q = m + 18;
  return {{{"codeblock", m + v + 16, -v, m + 16},
           {"quote", m + 18, std::nullopt, std::nullopt},
           {"callout", m + 18, std::nullopt, m + 16},
           {"callout_title", m + 18, std::nullopt, std::nullopt},
           {"li0", m, -b, std::nullopt},
           {"li1", m + b, -b, std::nullopt},
           {"li2", m + 2 * b, -b, std::nullopt},
           {"li3", m + 3 * b, -b, std::nullopt},
           {"quote_li0", q, -b, std::nullopt},
           {"quote_li1", q + b, -b, std::nullopt},
           {"quote_li2", q + 2 * b, -b, std::nullopt},
           {"quote_li3", q + 3 * b, -b, std::nullopt},
           {"quote_code", q + v + 16, -v, m + 32}}};
}

std::array<std::int32_t, 2> edit_tab_stops(double font_px) {
  return {static_cast<std::int32_t>(std::round(2.4 * font_px)),
          static_cast<std::int32_t>(std::round(font_px * 1.9679999999999997))};
}

std::uint64_t count_lines(std::string_view text) {
  const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + ((!text.empty() && text.back() != '\n') ? 1 : 0);
}

}  // namespace vesk
