// Colours of a window's text tags and of its note view, taken from the theme.
#pragma once

#include <gdk/gdk.h>

#include <array>
#include <string_view>
#include <utility>

#include "app/style/tags.hpp"
#include "app/style/theme.hpp"

namespace vesk {

// The paint colours of one note view.
struct ViewPalette {
  // Callout bar colours by the names callouts use, in CALLOUT_COLOURS order.
  std::array<std::pair<std::string_view, GdkRGBA>, 8> callout_colours{};
  GdkRGBA bg{}, surface{}, accent{}, text_faint{}, text{}, text_dim{}, rule{}, selection{};
};

// A theme colour as GDK paints it; a text GDK cannot parse is opaque black.
GdkRGBA theme_rgba(std::string_view colour);

// Sets the colour properties of the tags in place, so text already in a buffer
// takes the new colours without being rendered again.
void apply_theme_to_tags(const TagSet& tags, const Theme& theme);

ViewPalette build_view_palette(const Theme& theme);

// The theme field that colours the "syn:" tag of a highlight name.
std::string_view highlight_colour(const Theme& theme, std::string_view highlight_name);

}  // namespace vesk
