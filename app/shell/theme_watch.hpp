// Following a switch of the desktop theme, and the text-size zoom.
#pragma once

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "app/app_state.hpp"

namespace vesk {

inline constexpr std::array<std::uint32_t, 11> TEXT_SIZE_STEPS = {70,  80,  90,  100, 110, 120,
                                                                   135, 150, 170, 200, 240};

// The size after a zoom step: 0 resets, 1 grows, anything else shrinks.
std::uint32_t next_text_size(std::uint32_t current, std::int32_t step);

// Whether a monitor event marks a theme switch ("theme.name" done, created or moved in).
bool is_theme_switch(GFileMonitorEvent event, std::string_view name, std::string_view other_name);

void on_theme_changed(AppState& app);
void on_text_size(AppState& app, std::int32_t step);

}  // namespace vesk
