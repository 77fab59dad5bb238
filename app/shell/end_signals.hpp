// SIGTERM, SIGHUP and SIGINT (a shutdown, a logout, ctrl c) end vesk-app as
// `--quit` does, but whatever the saves give: the session is going away.
#pragma once

#include <memory>

#include "app/app_state.hpp"

namespace vesk {

// Each of those signals is handled from the main loop; one that was ignored
// when the process started (nohup) stays ignored.
void end_on_signals(const std::shared_ptr<AppState>& state);

}  // namespace vesk
