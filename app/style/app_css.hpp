// The application stylesheet, generated from the theme and the text size.
#pragma once

#include <cstdint>
#include <string>

#include "app/style/theme.hpp"

namespace vesk {

std::string build_app_css(const Theme& theme, std::uint32_t text_size);
// Shortest decimal text that reads back as the same double, no exponent.
std::string css_number(double value);

}  // namespace vesk
