// Socket chores of one service connection, shared by both programs and kept
// free of GLib: who the peer is, reading a request within limits, and
// sending without SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/protocol.hpp"
#include "core/result.hpp"

namespace vesk {

inline constexpr std::chrono::milliseconds REQUEST_READ_BUDGET{2000};

// True when the process at the other end of the Unix socket `fd` runs as
// our user (SO_PEERCRED); anyone else is closed unanswered.
bool peer_is_own_user(int fd);

// Everything up to end of stream, read within one overall `budget` and at
// most `cap` bytes; a slow, silent or oversized request is an error.
Result<std::string> read_request(int fd, std::chrono::milliseconds budget = REQUEST_READ_BUDGET,
                                 std::size_t cap = MAX_REQUEST_BYTES);

// All of `bytes`, continuing short sends; a closed peer is an error, not SIGPIPE.
Status send_all(int fd, std::string_view bytes);

}  // namespace vesk
