/*
 * Formats dates by translating moment.js tokens into g_date_time_format conversions and letting
 * GLib fill them in. The current time comes from one process-wide clock, which set_date_clock can
 * replace.
 */
#include "app/vault/dates.hpp"

#include <utility>

#include "app/gobj.hpp"

namespace vesk {

namespace {

struct Token {
  std::string_view moment, glib;
};

// Longest first wherever one token is a prefix of another.
constexpr Token TOKENS[] = {
    {"YYYY", "%Y"}, {"YY", "%y"}, {"MMMM", "%B"}, {"MMM", "%b"}, {"MM", "%m"},
    {"DD", "%d"},   {"dddd", "%A"}, {"ddd", "%a"}, {"HH", "%H"}, {"hh", "%I"},
    {"mm", "%M"},   {"ss", "%S"}, {"A", "%p"},   {"ww", "%V"},
};

DateClock& clock_slot() {
  // Empty until a clock is installed, which stands for the real local time.
  static DateClock clock;
  return clock;
}

}  // namespace

DateClock set_date_clock(DateClock clock) { return std::exchange(clock_slot(), std::move(clock)); }

std::string moment_to_glib_format(std::string_view pattern) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::string_view rest = pattern.substr(i);
    const Token* match = nullptr;
    for (const auto& t : TOKENS) {
      // The first match in table order wins: "dddd" becomes "%A" before "ddd" is tried.
      if (rest.substr(0, t.moment.size()) == t.moment) {
        match = &t;
        break;
      }
    }
    if (match) {
      out += match->glib;
      i += match->moment.size();
    } else {
      // Doubled so that GLib prints a literal percent sign. Unmatched characters pass one by one:
      // "D/MM" becomes "D/%m".
      if (pattern[i] == '%') out += '%';
      out += pattern[i++];
    }
  }
  return out;
}

std::string format_moment_date(std::string_view pattern, GDateTime* when) {
  if (pattern.empty()) return {};
  const std::string format = moment_to_glib_format(pattern);
  return take_chars(g_date_time_format(when, format.c_str()));
}

std::string format_moment_date(std::string_view pattern) {
  const DateClock& clock = clock_slot();
  // Takes over the clock's reference and releases it on return.
  const Owned<GDateTime, g_date_time_unref> now(clock ? clock() : g_date_time_new_now_local());
  if (!now) return {};
  return format_moment_date(pattern, now.get());
}

}  // namespace vesk
