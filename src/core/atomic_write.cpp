/*
 * Replaces a file's content by filling a temporary sibling, flushing it, giving it the final
 * permissions and renaming it over the target. Each step runs only if the earlier ones succeeded,
 * so a failure before the rename leaves the old content in place.
 */
#include "core/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

namespace fs = std::filesystem;

namespace {

// The target with its extension replaced by "vesk-tmp".
fs::path temporary_path(const fs::path& target) {
  // "config.toml" gives "config.vesk-tmp"; a dot-name such as ".profile" keeps its whole name.
  // Staying in the target's folder keeps the rename within one directory.
  const std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  return target.parent_path() / (stem + ".vesk-tmp");
}

int retry_eintr(int (*call)(int), int fd) {
  int r;
  do r = call(fd);
  while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return Error{"failed to write whole buffer"};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status write_atomic(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Error{ec.message()};
  }
  // Following a symbolic link here makes the rename replace the file it points to, not the link
  // itself.
  fs::path target = fs::canonical(path, ec);
  if (ec) target = path;

  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  const fs::path tmp = temporary_path(target);
  ::unlink(tmp.c_str());
  // O_EXCL refuses a file that appears after the unlink above. The mode stays 0600 until the
  // content is complete.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return system_error(errno);

  Status result = write_all(fd, bytes);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (result && retry_eintr(::fsync, fd) != 0) result = system_error(errno);
  if (result) {
    int r;
    do r = ::fchmod(fd, mode);
    while (r != 0 && errno == EINTR);
    if (r != 0) result = system_error(errno);
  }
  if (result && ::rename(tmp.c_str(), target.c_str()) != 0) result = system_error(errno);
  ::close(fd);
  // A failed write leaves no half-written sibling behind.
  if (!result) ::unlink(tmp.c_str());
  return result;
}

}  // namespace vesk
