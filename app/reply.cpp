/*
 * Carries one answer, a status and a text, back to whoever made a request, over a GApplication
 * command line or a socket. Copies of an origin share one reply object, so the mark left by the
 * first answer makes later ones do nothing. A socket reply destroyed unanswered closes its
 * descriptor.
 */
#include "app/reply.hpp"

#include <unistd.h>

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
    // Copied because "%s" needs a terminating null, which a string_view need not have.
    const std::string s(text);
    if (status == 0)
      g_application_command_line_print(cl, "%s", s.c_str());
    else
      g_application_command_line_printerr(cl, "%s", s.c_str());
  }
  // Must come before the reference is dropped, since that may finish the command line.
  g_application_command_line_set_exit_status(cl, status);
  // A forwarded command line finishes when its last reference goes.
  reply.command_line = {};
}

void reply_on_socket(SocketReply& reply, int status, std::string_view text) {
  const int fd = reply.fd;
  if (fd < 0) return;
  // Cleared before sending, so that neither a second answer nor the destructor closes the
  // descriptor again.
  reply.fd = -1;
  // The client may be gone; its reply is then simply lost.
  (void)send_all(fd, encode_reply(ServiceReply{status, std::string(text)}));
  ::close(fd);
}

}  // namespace

void send_reply(const RequestOrigin& origin, int status, std::string_view text) {
  if (const auto* cl = std::get_if<std::shared_ptr<CommandLineReply>>(&origin.channel))
    reply_on_command_line(**cl, status, text);
  else
    reply_on_socket(*std::get<std::shared_ptr<SocketReply>>(origin.channel), status, text);
}

}  // namespace vesk
