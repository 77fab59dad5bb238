// The client's side of one exchange with the resident service.
#pragma once

#include <filesystem>
#include <optional>

#include "client/arguments.hpp"

namespace vesk {

// A Unix stream socket connected to `path` (close-on-exec), or -1.
int connect_socket(const std::filesystem::path& path);

// Sends the working directory and `args` on `sock`, half-closes, waits for
// the reply without a time limit, prints its text on standard output and
// returns its status. None, with nothing printed, when the connection closed
// without an answer: the request was not run. Closes `sock`.
std::optional<int> run_client(int sock, const Arguments& args);

}  // namespace vesk
