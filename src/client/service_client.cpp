/*
 * Carries one request over one connection to the service. connect_socket opens the stream, and
 * run_client encodes the request, sends it, reads until the peer closes, then decodes and prints
 * the reply. The end of the reply is the end of the stream, so a partial reply is not told apart
 * here from a whole one by length. An empty optional means no answer came, and forward_request
 * then goes on as if no service had been there.
 */
#include "client/service_client.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/protocol.hpp"
#include "core/service_socket.hpp"

namespace vesk {

namespace {

// The working directory as raw bytes, "." when it cannot be had.
std::string working_directory() {
  std::string buf(256, '\0');
  while (true) {
    // On ERANGE the buffer was too small, so it doubles from 256 to 512, 1024 and so on until the
    // path fits. The substr drops the unused zero bytes after the path.
    if (::getcwd(buf.data(), buf.size())) return buf.substr(0, std::strlen(buf.data()));
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
}

bool read_to_end(int sock, std::string& out) {
  char buf[1 << 14];
  while (true) {
    const ssize_t n = ::read(sock, buf, sizeof buf);
    // A signal that arrives before any data is not an end of the reply, so the read is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<int> exchange(int sock, const Arguments& args) {
  const std::string request = encode_request({working_directory(), args});
  // The half-close gives the peer its end of input while this side can still read the reply. A
  // full close here would lose the answer.
  if (!send_all(sock, request).ok() || ::shutdown(sock, SHUT_WR) != 0) return std::nullopt;
  std::string bytes;
  // A service that ends, or stops listening, closes what it has not run.
  if (!read_to_end(sock, bytes) || bytes.empty()) return std::nullopt;
  const ServiceReply reply = decode_reply(bytes);
  // Written by length and not as a C string, so a zero byte in the text does not cut it short.
  std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
  std::fflush(stdout);
  return reply.status;
}

}  // namespace

int connect_socket(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  // The path must be shorter than sun_path, not equal to it: the zeroed byte that remains ends the
  // string. With the 108 bytes that Linux gives, 107 is the longest path accepted.
  if (p.empty() || p.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, p.data(), p.size());

  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

std::optional<int> run_client(int sock, const Arguments& args) {
  // The socket is closed whether or not the exchange got an answer, so a caller must not use the
  // descriptor again.
  const std::optional<int> status = exchange(sock, args);
  ::close(sock);
  return status;
}

}  // namespace vesk
