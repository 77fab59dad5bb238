// Standard input and pipes among the arguments become private files, so
// that the service, another process, can open what was piped to the client.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "client/arguments.hpp"
#include "core/atomic_write.hpp"
#include "core/result.hpp"

namespace vesk {

inline constexpr std::size_t CAPTURE_LIMIT = std::size_t{64} << 20;

// <rt>/vesk-stdin-<pid>-<index>.md
std::filesystem::path capture_path(const std::filesystem::path& rt, long pid, std::size_t index);

// True for "-" and for an existing path (links followed) that is neither a
// folder nor a regular file: a pipe, a device or a socket.
bool needs_capture(const std::string& arg);

// Writes all of `bytes` to `fd`; tests put a failing one in its place.
using CaptureWriter = Status (*)(int fd, std::string_view bytes);

// Replaces each argument that needs capture by a file (mode 0600) holding at
// most CAPTURE_LIMIT bytes of its source; "-" reads `stdin_fd`. A source
// that cannot be read or a file that cannot be created leaves the argument
// as it was. Fails, with the message to show, when a capture is needed and
// `rt` is unusable, or when a capture file can't be written whole (then no
// capture file of this call is left and `args` are unchanged).
Status capture_arguments(Arguments& args, const Result<std::filesystem::path>& rt,
                         int stdin_fd = 0, CaptureWriter write = write_all);

}  // namespace vesk
