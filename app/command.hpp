// The handler of vesk-app's command line.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "app/app_state.hpp"

namespace vesk {

extern const std::string_view USAGE_TEXT;

int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                    const std::shared_ptr<AppStateSlot>& slot);

}  // namespace vesk
