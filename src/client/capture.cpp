#include "client/capture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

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
// one is created exclusively and never through a link. -1 when it can't be.
int create_capture(const fs::path& path) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Removes the capture files made so far when the call fails.
struct MadeFiles {
  std::vector<fs::path> paths;
  bool keep = false;
  ~MadeFiles() {
    if (!keep)
      for (const auto& p : paths) ::unlink(p.c_str());
  }
};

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

Status capture_arguments(Arguments& args, const Result<fs::path>& rt, int stdin_fd, CaptureWriter write) {
  Arguments captured = args;
  MadeFiles made;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    if (!needs_capture(captured[i])) continue;
    if (!rt) return Error{"nowhere private to keep stdin: " + rt.error()};
    const auto bytes = read_source(captured[i], stdin_fd);
    if (!bytes) continue;
    const fs::path path = capture_path(*rt, static_cast<long>(::getpid()), i);
    const int fd = create_capture(path);
    if (fd < 0) continue;
    made.paths.push_back(path);
    // Cut short (the folder is full), it would pass for the whole text.
    Status written = write(fd, *bytes);
    if (::close(fd) != 0 && written) written = system_error(errno);
    if (!written) {
      const std::string what = captured[i] == "-" ? "stdin" : captured[i];
      return Error{"couldn't keep " + what + " in " + path.string() + ": " + written.error()};
    }
    captured[i] = path.string();
  }
  made.keep = true;
  args = std::move(captured);
  return ok_status();
}

}  // namespace vesk

