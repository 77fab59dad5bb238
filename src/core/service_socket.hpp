// Socket chores of one service connection, shared by both programs and kept
// free of GLib: who the peer is, reading a request within its size cap, and
// sending without SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/protocol.hpp"
#include "core/result.hpp"

namespace vesk {

// A connection must deliver its whole request within this time after it is
// accepted, and take its whole reply within this time once it is written.
inline constexpr std::chrono::milliseconds REQUEST_READ_BUDGET{2000};
inline constexpr std::chrono::milliseconds REPLY_WRITE_BUDGET{2000};

// The longest path a Unix socket address holds. A longer one would be cut
// short (GLib does so silently) and name another file.
inline constexpr std::size_t MAX_SOCKET_PATH = 107;

// Fails, saying by how much, when `path` is longer than MAX_SOCKET_PATH.
Status socket_path_fits(const std::filesystem::path& path);

// True when the process at the other end of the Unix socket `fd` runs as
// our user (SO_PEERCRED); anyone else is closed unanswered.
bool peer_is_own_user(int fd);

enum class ReadProgress {
  more,      // the socket holds nothing more for now
  complete,  // end of stream: `bytes` is the whole request
  failed,    // a read error, or more than the cap
};

// What the service reads of one connection per turn of its main loop, so
// that a client pouring in a large request does not keep it from the others.
inline constexpr std::size_t READ_PER_TURN = std::size_t{16} << 10;

// Appends to `bytes` what the socket `fd` holds now, never waiting for more,
// and at most `per_call` bytes (then `more`, even if the stream has ended).
ReadProgress read_available(int fd, std::string& bytes, std::size_t cap = MAX_REQUEST_BYTES,
                            std::size_t per_call = SIZE_MAX);

// Sends as much of `bytes` as the socket `fd` takes now, never waiting; the
// count sent. A closed peer is an error, not SIGPIPE.
Result<std::size_t> send_available(int fd, std::string_view bytes);

// All of `bytes`, continuing short sends; a closed peer is an error, not SIGPIPE.
Status send_all(int fd, std::string_view bytes);

}  // namespace vesk
