// app/diagnostics: looking inside without a user. The vault check, the script
// runner and its scripted input, the tag description. May use the window and below.
//
// Scripted runs: replaying steps against a window and logging what happens.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/window_state.hpp"

namespace vesk {

// The next step line of a steps file: trimmed, without blanks and comments.
std::optional<std::string> next_script_line(std::string_view& text);
std::vector<std::string> script_steps(std::string_view text);

// Arguments of the steps.
// A decimal number whatever the locale: sign, digits, point, exponent, nothing else.
std::optional<double> parse_number(std::string_view text);
// "wait": milliseconds with an optional "+"; anything else waits 200 ms.
// ("settle" waits instead until the window is at rest: at_rest.hpp.)
guint wait_step_ms(std::string_view arg);
struct ClickArgs {
  double x = 0, y = 0;
  int count = 1;
  bool operator==(const ClickArgs&) const = default;
};
// "click x y [count]": the words that are numbers, in order; none with fewer than two.
std::optional<ClickArgs> click_args(std::string_view arg);
// "clickon [count] text": a first word that is a 32-bit integer is the count.
std::pair<int, std::string> clickon_args(std::string_view arg);
// The shortest plain decimal that reads back as the value: "1000", "12.5".
std::string shortest_decimal(double v);

// "[N] first 22 characters of the line".
std::string step_label(std::size_t index, std::string_view line);
// One log line: time, label padded to 28, message.
std::string format_log_line(std::int64_t monotonic_us, std::string_view label, std::string_view message);
void script_log(std::string_view message);

// Starts the run 600 ms from now; `done` runs once when the steps are over.
void start_script(std::shared_ptr<WindowState> window, std::vector<std::string> steps,
                  std::function<void()> done);
// Saves the window's picture as NAME.png in $VESK_SHOTS (or here) and logs
// where; false, with nothing logged, before the window's first frame.
bool take_screenshot(WindowState& w, std::string_view name);
std::string caret_context(VeskView* view);

}  // namespace vesk
