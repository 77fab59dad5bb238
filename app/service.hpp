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
#include "app/reply.hpp"
#include "core/result.hpp"

namespace vesk {

// The note rendered once at start so that the first real window is fast.
extern const std::string_view SAMPLE_NOTE;

// What a well-formed request is handed to: its arguments, the client's
// working directory (raw bytes) and the channel to answer on.
using RequestHandler =
    std::function<void(std::vector<std::string> args, std::string directory, RequestOrigin origin)>;

// Serves one accepted connection on `fd` (ours to close): checks the peer,
// reads the request within the deadline and the size cap, answers a wrong
// tag, and hands a well-formed request to `handler`.
void serve_connection(int fd, const RequestHandler& handler);

// Listens on `path` unless another service answers there (a stale socket is
// removed first). The error is the whole diagnostic, without "vesk: ".
Result<Ref<GSocketService>> listen_for_requests(const std::filesystem::path& path, RequestHandler handler);

// Renders SAMPLE_NOTE and draws it in the reading and code fonts once.
void warm_up(const AppState& app);

// Holds the application, warms up and listens; once per process.
void begin_service(GApplication* application, AppState& app);

}  // namespace vesk
