#include "app/shell/reply.hpp"

#include <unistd.h>

#include <glib-unix.h>

#include <string>

#include "core/protocol.hpp"
#include "core/service_socket.hpp"

namespace vesk {

SocketReply::~SocketReply() {
  if (fd >= 0) ::close(fd);
}

RequestOrigin RequestOrigin::command_line(GApplicationCommandLine* command_line) {
  auto reply = std::make_shared<CommandLineReply>();
  reply->command_line = Ref<GApplicationCommandLine>::retain(command_line);
  return RequestOrigin{reply};
}

RequestOrigin RequestOrigin::socket(int fd) { return RequestOrigin{std::make_shared<SocketReply>(fd)}; }

namespace {

void reply_on_command_line(CommandLineReply& reply, int status, std::string_view text) {
  if (reply.answered) return;
  reply.answered = true;
  GApplicationCommandLine* cl = reply.command_line.get();
  if (!text.empty()) {
    const std::string s(text);
    if (status == 0)
      g_application_command_line_print(cl, "%s", s.c_str());
    else
      g_application_command_line_printerr(cl, "%s", s.c_str());
  }
  g_application_command_line_set_exit_status(cl, status);
  // A forwarded command line finishes when its last reference goes.
  reply.command_line = {};
}

void reply_on_socket(SocketReply& reply, int status, std::string_view text) {
  const int fd = reply.fd;
  if (fd < 0) return;
  reply.fd = -1;
  write_reply(fd, encode_reply(ServiceReply{status, std::string(text)}));
}

// A reply the socket has not taken whole yet; closes its descriptor when
// done, failed or out of time.
struct PendingReply {
  int fd;
  std::string bytes;
  std::size_t sent = 0;
  Source watch;
  Source timer;

  PendingReply(int descriptor, std::string b) : fd(descriptor), bytes(std::move(b)) {}
  ~PendingReply() {
    watch.remove();  // before the descriptor it watches goes
    ::close(fd);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // True when nothing more will be written: all sent, or the client is gone
  // (its reply is then simply lost).
  bool push() {
    const Result<std::size_t> n = send_available(fd, std::string_view(bytes).substr(sent));
    if (!n) return true;
    sent += *n;
    return sent == bytes.size();
  }
};

gboolean on_reply_writable(gint, GIOCondition, gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (!pending->push()) return G_SOURCE_CONTINUE;
  pending->watch.ended();  // removed by returning
  delete pending;
  return G_SOURCE_REMOVE;
}

gboolean on_reply_deadline(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  pending->timer.ended();
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

void write_reply(int fd, std::string bytes, std::chrono::milliseconds budget) {
  auto pending = std::make_unique<PendingReply>(fd, std::move(bytes));
  if (pending->push()) return;
  PendingReply* p = pending.release();
  p->watch = Source(g_unix_fd_add(fd, G_IO_OUT, on_reply_writable, p));
  p->timer = Source(g_timeout_add(static_cast<guint>(budget.count()), on_reply_deadline, p));
}

void send_reply(const RequestOrigin& origin, int status, std::string_view text) {
  if (const auto* cl = std::get_if<std::shared_ptr<CommandLineReply>>(&origin.channel))
    reply_on_command_line(**cl, status, text);
  else
    reply_on_socket(*std::get<std::shared_ptr<SocketReply>>(origin.channel), status, text);
}

}  // namespace vesk
