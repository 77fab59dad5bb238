// Starting `vesk-app --service` when nothing answers, and running `vesk-app`
// in the client's place when the request needs a process of its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "client/arguments.hpp"

namespace vesk {

inline constexpr std::chrono::milliseconds SERVICE_START_TIMEOUT{5000};
inline constexpr std::chrono::milliseconds SERVICE_POLL_INTERVAL{5};
inline constexpr const char* SERVICE_LOG_NAME = "vesk-service.log";

// "vesk-app" beside `exe` when it exists, else the bare name for PATH.
std::string app_beside(const std::filesystem::path& exe);
// app_beside of the running executable.
std::string app_path();

// Spawns `app --service` in a new session (stdin and stdout on /dev/null,
// stderr appended to <rt>/vesk-service.log, working directory $HOME, no
// descriptors above 2) and tries <rt>/vesk.sock every 5 ms until `timeout`
// has passed. The connected socket, or -1.
int start_service(const std::string& app, const std::filesystem::path& rt,
                  std::chrono::nanoseconds timeout = SERVICE_START_TIMEOUT);

// Replaces the process with `app` and `args` (a bare name searched on PATH).
// Returns only on failure, with its errno.
int replace_with_app(const std::string& app, const Arguments& args);

}  // namespace vesk
