// Small line-by-line highlighters for languages without a grammar.
#pragma once

#include <string_view>
#include <vector>

#include "app/highlight/highlight.hpp"

namespace vesk {

void highlight_conf(std::string_view text, std::vector<HighlightSpan>& out);
void highlight_diff(std::string_view text, std::vector<HighlightSpan>& out);
void highlight_markdown(std::string_view text, std::vector<HighlightSpan>& out);

}  // namespace vesk
