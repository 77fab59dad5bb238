// `--quit`: commit and save every window, and stop the application only
// when all were saved.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/shell/reply.hpp"

namespace vesk {

// Commits and saves windows from `it` on until one fails and gives its title ("" when it
// has none); none once every window is passed.
using WindowIterator = std::vector<std::shared_ptr<WindowState>>::const_iterator;
std::optional<std::string> next_unsaved_title(WindowIterator& it, WindowIterator end);

// Commits and saves every window; the titles of those that couldn't be saved.
std::vector<std::string> save_every_window(const AppState& app);

// Answers the request, then quits when every window was saved; the status.
int quit_all(GApplication* application, AppState& app, const RequestOrigin& origin);

}  // namespace vesk
