// The resident service: `vesk-app --service` keeps running without windows
// and answers requests on the Unix socket vesk.sock in the runtime directory.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/gobj.hpp"
#include "app/shell/reply.hpp"
#include "core/result.hpp"

namespace vesk {

// The note rendered once at start so that the first real window is fast.
extern const std::string_view SAMPLE_NOTE;

// What a well-formed request is handed to: its arguments, the client's
// working directory (raw bytes) and the channel to answer on.
using RequestHandler =
    std::function<void(std::vector<std::string> args, std::string directory, RequestOrigin origin)>;

// Listens on `path` unless another service answers there (a stale socket is
// removed first). The error is the whole diagnostic, without "vesk: ".
// Every connection waiting is taken in at each wake-up of the main loop.
// Each connection of our own user is read as its bytes arrive, within the
// read deadline and the size cap; a wrong tag is answered at once, and each
// well-formed request goes to `handler`, one at a time, in the order the
// requests came in complete. Dropping the result removes the socket file
// (when it is still the one bound), stops listening and closes, unanswered,
// the connections still being read or waiting.
Result<std::shared_ptr<ServiceSocket>> listen_for_requests(const std::filesystem::path& path,
                                                            RequestHandler handler);

// Renders SAMPLE_NOTE and draws it in the reading and code fonts once.
void warm_up(const AppState& app);

// Takes no more connections: the socket file goes, and requests not yet run
// are closed unanswered. For a service that is ending.
void stop_listening(AppState& app);

// Warms up and listens, and once listening holds the application for good;
// once per process. A service that can't listen is not held.
void begin_service(GApplication* application, AppState& app);

}  // namespace vesk
