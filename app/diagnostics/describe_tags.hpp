// A diagnostic for scripted runs: the tags at a piece of text.
#pragma once

#include <string>
#include <string_view>

#include "app/style/tags.hpp"
#include "app/view/vesk_view.hpp"

namespace vesk {

// "“{text}”: name name …" for the first occurrence, or "“{text}” not found".
std::string describe_tags_at(VeskView* view, const TagSet& tags, std::string_view text);

}  // namespace vesk
