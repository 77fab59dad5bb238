// `--bench`: the time from the user's command to the first frame of a new
// window, answered once that frame is painted (and presented, when known).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/reply.hpp"

namespace vesk {

struct BenchProbe {
  std::optional<RequestOrigin> pending;  // taken by the one report
  std::int64_t t0 = 0;
  std::int64_t tmain = 0;
};

// Monotonic microseconds of one bench window's way to the screen.
struct BenchTimes {
  std::int64_t t0 = 0, tmain = 0, open = 0, filled = 0, paint = 0;
  std::optional<std::int64_t> present;
};

// "main=… paint=… present=… open=… fill=… renderer=…\n".
std::string bench_report(const BenchTimes& times, std::string_view renderer);

// Connected to the window's "realize": waits for the first painted frame and
// answers the probe with its report, then closes the window.
void watch_first_frame(GtkWindow* window, std::shared_ptr<BenchProbe> probe, std::int64_t t_open,
                       std::int64_t t_filled);

}  // namespace vesk
