#include "client/capture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/atomic_write.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Up to `limit` bytes; the rest of a longer source is left unread.
std::optional<std::string> read_at_most(int fd, std::size_t limit) {
  std::string bytes;
  char buf[1 << 16];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::optional<std::string> read_source(const std::string& arg, int stdin_fd) {
  if (arg == "-") return read_at_most(stdin_fd, CAPTURE_LIMIT);
  const int fd = ::open(arg.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto bytes = read_at_most(fd, CAPTURE_LIMIT);
  ::close(fd);
  return bytes;
}

// A stale file of an earlier client with the same pid is replaced; the new
// one is created exclusively and never through a link.
bool write_capture(const fs::path& path, std::string_view bytes) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes).ok();
  return ::close(fd) == 0 && written;
}

}  // namespace

fs::path capture_path(const fs::path& rt, long pid, std::size_t index) {
  return rt / ("vesk-stdin-" + std::to_string(pid) + "-" + std::to_string(index) + ".md");
}

bool needs_capture(const std::string& arg) {
  if (arg == "-") return true;
  if (arg.size() >= 2 && arg[0] == '-') return false;
  struct stat st {};
  if (::stat(arg.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

Status capture_arguments(Arguments& args, const Result<fs::path>& rt, int stdin_fd) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!needs_capture(args[i])) continue;
    if (!rt) return Error{rt.error()};
    const auto bytes = read_source(args[i], stdin_fd);
    if (!bytes) continue;
    const fs::path path = capture_path(*rt, static_cast<long>(::getpid()), i);
    if (write_capture(path, *bytes)) args[i] = path.string();
  }
  return ok_status();
}

}  // namespace vesk

