// Dates written with moment.js tokens, as Obsidian's settings and templates
// use them.
#pragma once

#include <glib.h>

#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// Gives a new reference to the current local time. Tests install a fixed one.
using DateClock = std::function<GDateTime*()>;

// Installs `clock` (an empty one restores the real clock); returns the previous one.
DateClock set_date_clock(DateClock clock);

// The pattern's tokens (YYYY, MMMM, dddd, HH, ww, ...) as g_date_time_format
// conversions; everything else is literal.
std::string moment_to_glib_format(std::string_view pattern);

// The current local time in the pattern; empty when formatting fails.
std::string format_moment_date(std::string_view pattern);
std::string format_moment_date(std::string_view pattern, GDateTime* when);

}  // namespace vesk
