// How a request is answered: on the command line that made it, or on its
// socket connection. Every request is answered at most once.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "app/gobj.hpp"
#include "core/service_socket.hpp"

namespace vesk {

// The reply channel of one socket connection; `fd` is -1 once answered.
// Dropped unanswered, it closes the descriptor, so the client sees the end.
struct SocketReply {
  int fd = -1;

  explicit SocketReply(int descriptor) : fd(descriptor) {}
  ~SocketReply();
  SocketReply(const SocketReply&) = delete;
  SocketReply& operator=(const SocketReply&) = delete;
};

struct CommandLineReply {
  Ref<GApplicationCommandLine> command_line;
  bool answered = false;
};

// Where a request came from. Copies share the channel, so a later answer
// through any copy is dropped.
struct RequestOrigin {
  std::variant<std::shared_ptr<CommandLineReply>, std::shared_ptr<SocketReply>> channel;

  static RequestOrigin command_line(GApplicationCommandLine* command_line);
  static RequestOrigin socket(int fd);
};

// Answers the request with `status` and `text`, unless it was answered before.
void send_reply(const RequestOrigin& origin, int status, std::string_view text);

// Writes `bytes` to the socket `fd`, which it then closes, without blocking
// the main loop: what the socket does not take at once follows as it drains.
// A reader that has not taken everything within `budget` is dropped.
void write_reply(int fd, std::string bytes, std::chrono::milliseconds budget = REPLY_WRITE_BUDGET);

}  // namespace vesk
