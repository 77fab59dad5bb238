/*
 * Checks a socket's path and peer, and moves bytes through a connected socket. read_available and
 * send_available return once the socket would block, so their caller calls again later; send_all
 * loops until everything is taken or an error occurs. Calls interrupted by a signal are retried.
 */
#include "core/service_socket.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vesk {

// The one byte more is for the path's closing NUL.
static_assert(sizeof(sockaddr_un::sun_path) == MAX_SOCKET_PATH + 1);

Status socket_path_fits(const std::filesystem::path& path) {
  const std::size_t size = path.native().size();
  if (size <= MAX_SOCKET_PATH) return ok_status();
  return Error{std::to_string(size) + " bytes, more than a socket address holds (" +
               std::to_string(MAX_SOCKET_PATH) + ")"};
}

bool peer_is_own_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == ::getuid();
}

ReadProgress read_available(int fd, std::string& bytes, std::size_t cap, std::size_t per_call) {
  char buf[1 << 16];
  for (std::size_t taken = 0;; ) {
    if (taken >= per_call) return ReadProgress::more;
    // One byte beyond the cap is enough to know the request is too large.
    const std::size_t want = std::min({sizeof buf, cap + 1 - bytes.size(), per_call - taken});
    // With a cap of 10 and 8 bytes held, at most 3 are asked for, and an 11th means failure.
    // `bytes` must not exceed the cap on entry: at cap + 1 this would ask for 0 bytes and take the
    // 0 returned for the end of the stream.
    const ssize_t n = ::recv(fd, buf, want, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ReadProgress::more : ReadProgress::failed;
    if (n == 0) return ReadProgress::complete;
    bytes.append(buf, static_cast<std::size_t>(n));
    taken += static_cast<std::size_t>(n);
    if (bytes.size() > cap) return ReadProgress::failed;
  }
}

Result<std::size_t> send_available(int fd, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // A full send buffer is no error: the count so far tells the caller where to resume.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) return system_error(errno);
    if (n == 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

Status send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_DONTWAIT this waits on a blocking socket; on a non-blocking one a full buffer is
    // returned as an error.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) return Error{"nothing was sent"};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace vesk
