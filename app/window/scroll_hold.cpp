/*
 * Decides from the times and heights passed in whether a hold goes on, and supplies the
 * replaceable clock for them.
 */
#include "app/window/scroll_hold.hpp"

#include <glib.h>

#include <utility>

namespace vesk {

namespace {

HoldClock& clock_slot() {
  static HoldClock clock;
  return clock;
}

}  // namespace

HoldTimes start_hold(std::int64_t now, double upper) { return HoldTimes{now, now, upper}; }

bool hold_continues(HoldTimes& times, std::int64_t now, double upper) {
  if (upper != times.upper) {
    times.upper = upper;
    times.last_change = now;
  }
  // Both limits are strict. A height change 150000 microseconds after the start moves the settling
  // end from 200000 to 350000.
  return now - times.started < HOLD_LIMIT_US && now - times.last_change < HOLD_SETTLE_US;
}

HoldClock set_hold_clock(HoldClock clock) { return std::exchange(clock_slot(), std::move(clock)); }

std::int64_t hold_clock_now() { return clock_slot() ? clock_slot()() : g_get_monotonic_time(); }

}  // namespace vesk
