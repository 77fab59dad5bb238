#include "app/window/document/layout.hpp"

#include <algorithm>
#include <cmath>

#include "app/style/tags.hpp"

namespace vesk {

std::int32_t reading_margin(double font_px, std::int32_t width) {
  const auto column = static_cast<std::int32_t>(font_px * 40.8);
  return std::max(28, (width - column) / 2);
}

std::array<TagMargin, 29> tag_margins(std::int32_t m, double font_px) {
  const auto v = static_cast<std::int32_t>(1.2 * font_px * 0.82);
  const std::int32_t b = list_indent(font_px);
  // Inside a quote or callout everything starts at its text margin, m + 18;
  // a code block's box there ends 16 px before the callout's right margin.
  const std::int32_t q = m + 18;
  std::array<TagMargin, 29> out = {{{"codeblock", m + v + 16, -v, m + 16},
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
  // A block after an item's first line: at the item's text (right of a bullet
  // at depth d), plus its own margin; right margins stay the block's own.
  std::size_t i = 13;
  for (const ItemBlock kind : {ItemBlock::Text, ItemBlock::Code})
    for (const bool quoted : {false, true})
      for (std::int32_t d = 0; d < 4; ++d) {
        const std::int32_t text = (quoted ? q : m) + (d + 1) * b;
        out[i++] = kind == ItemBlock::Text
                       ? TagMargin{item_block_tag(kind, d, quoted), text, 0, std::nullopt}
                       : TagMargin{item_block_tag(kind, d, quoted), text + v + 16, -v, std::nullopt};
      }
  return out;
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
