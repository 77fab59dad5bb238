// Scripted runs: replaying steps against a window and logging what happens.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/window_state.hpp"

namespace vesk {

// The next step line of a steps file: trimmed, without blanks and comments.
std::optional<std::string> next_script_line(std::string_view& text);
std::vector<std::string> script_steps(std::string_view text);

// "[N] first 22 characters of the line".
std::string step_label(std::size_t index, std::string_view line);
// One log line: time, label padded to 28, message.
std::string format_log_line(std::int64_t monotonic_us, std::string_view label, std::string_view message);
void script_log(std::string_view message);

// Starts the run 600 ms from now; `done` runs once when the steps are over.
void start_script(std::shared_ptr<WindowState> window, std::vector<std::string> steps,
                  std::function<void()> done);
void take_screenshot(WindowState& w, std::string_view name);
std::string caret_context(VeskView* view);

}  // namespace vesk
