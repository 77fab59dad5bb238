// The one handler of every request: vesk-app's own command line, command
// lines forwarded by later vesk-app processes, and socket requests.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/shell/command_options.hpp"
#include "app/shell/reply.hpp"

namespace vesk {

int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                    const std::shared_ptr<AppStateSlot>& slot);

// Answers the request once through `origin` (a bench request later, when its
// window has painted) and returns its status.
int handle_command(GApplication* application, AppState& app, const std::vector<std::string>& args,
                   std::string_view directory, const RequestOrigin& origin);

// The first window that shows `path`: compared as given, then canonically.
std::shared_ptr<WindowState> find_open_window(const AppState& app, const std::filesystem::path& path);

}  // namespace vesk
