// How long a held scroll lasts. A re-render or a jump holds a spot of the text
// at a screen height while GTK measures the lines around it; the hold ends
// once the layout has settled, when the reader scrolls, or when its time is
// over, never after a count of frames (frames stop when nothing changes).
#pragma once

#include <cstdint>
#include <functional>

namespace vesk {

// The layout counts as settled once its height stayed the same this long.
inline constexpr std::int64_t HOLD_SETTLE_US = 200000;
// No hold outlives this, however long GTK keeps measuring a huge note.
inline constexpr std::int64_t HOLD_LIMIT_US = 20000000;

struct HoldTimes {
  std::int64_t started = 0;      // monotonic microseconds
  std::int64_t last_change = 0;  // when the layout's height last changed
  double upper = -1;             // the layout's height then
};

HoldTimes start_hold(std::int64_t now, double upper);

// Called once a frame with the layout's current height: whether the hold goes on.
bool hold_continues(HoldTimes& times, std::int64_t now, double upper);

// The clock of holds: monotonic microseconds. Tests install their own.
using HoldClock = std::function<std::int64_t()>;
// Installs `clock` (an empty one restores the real clock); returns the previous one.
HoldClock set_hold_clock(HoldClock clock);
std::int64_t hold_clock_now();

}  // namespace vesk
