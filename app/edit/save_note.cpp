#include "app/edit/save_note.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/atomic_write.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Status write_in_place(const fs::path& target, std::string_view text) {
  const Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error(errno);
  return write_all(fd.get(), text);
}

// Steps after the temporary file was created; a failure here leaves it to be removed.
Status fill_and_rename(int fd, const fs::path& tmp, const fs::path& target, std::string_view text) {
  if (Status written = write_all(fd, text); !written) return written;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    int r;
    do r = ::fchmod(fd, st.st_mode & 07777);
    while (r != 0 && errno == EINTR);
    if (r != 0) return system_error(errno);
  }
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  if (r != 0) return system_error(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return system_error(errno);
  return ok_status();
}

// Makes the rename itself durable; a folder that cannot be flushed is no error.
void flush_folder(const fs::path& folder) {
  const Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

fs::path save_note_temporary(const fs::path& target, pid_t pid) {
  const std::string name = lossy_utf8(target.filename().native());
  return target.parent_path() / ("." + name + ".vesk-" + std::to_string(pid) + "~");
}

Status save_note(const fs::path& path, std::string_view text) {
  std::error_code ec;
  fs::path target = fs::canonical(path, ec);
  if (ec) target = path;
  if (!target.has_relative_path()) return Error{"no parent directory"};
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return Error{"no file name"};

  const fs::path tmp = save_note_temporary(target, ::getpid());
  // A stale or planted file of that name is removed, never written through.
  ::unlink(tmp.c_str());
  const Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == EACCES) return write_in_place(target, text);
    return system_error(errno);
  }
  if (Status done = fill_and_rename(fd.get(), tmp, target, text); !done) {
    ::unlink(tmp.c_str());
    return done;
  }
  flush_folder(target.parent_path());
  return ok_status();
}

}  // namespace vesk
