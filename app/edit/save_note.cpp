#include "app/edit/save_note.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/atomic_write.hpp"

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

Status pwrite_all(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (n == 0) return Error{"failed to write whole buffer"};
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return ok_status();
}

Status read_whole(int fd, std::string& out) {
  char chunk[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (n == 0) return ok_status();
    out.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
}

// The folder refuses new files, so the note is rewritten in its own file. The
// old text is read first and room for the new one is made before a byte of
// the old changes: the blocks are reserved, and the part past the old end is
// written first (where reserving isn't supported, that is the reservation). A
// write that fails all the same puts the old text back.
Status write_in_place(const fs::path& target, std::string_view text) {
  const Fd fd(::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error(errno);
  std::string old;
  if (Status read = read_whole(fd.get(), old); !read) return read;
  const auto old_size = static_cast<off_t>(old.size());
  const auto new_size = static_cast<off_t>(text.size());

  if (new_size > old_size) {
    int r;
    do r = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, new_size);
    while (r != 0 && errno == EINTR);
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      const int err = errno;
      ::ftruncate(fd.get(), old_size);  // gives back any blocks reserved past the end
      return system_error(err);
    }
    if (Status tail = pwrite_all(fd.get(), text.substr(old.size()), old_size); !tail) {
      ::ftruncate(fd.get(), old_size);
      return tail;
    }
  }
  Status written = pwrite_all(fd.get(), text.substr(0, std::min(text.size(), old.size())), 0);
  if (written && new_size < old_size && ::ftruncate(fd.get(), new_size) != 0) written = system_error(errno);
  if (!written) {
    (void)pwrite_all(fd.get(), old, 0);
    (void)::ftruncate(fd.get(), old_size);
  }
  return written;
}

// A note the user can't write is never replaced: rename ignores the file's
// own mode. Root may write anything, so a note without any write bit counts
// as one the user can't write too.
Status check_writable(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return ok_status();  // a new note
  if ((st.st_mode & 0222) == 0) return system_error(EACCES);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return system_error(errno);
  return ok_status();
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

// The process id of a name save_note_temporary makes, exactly: ".vesk-",
// a pid in decimal, "-", 16 lower-case hex digits, "~". 0 for any other name.
pid_t temporary_owner(std::string_view name) {
  constexpr std::string_view head = ".vesk-";
  if (!name.starts_with(head) || !name.ends_with('~')) return 0;
  name.remove_prefix(head.size());
  name.remove_suffix(1);
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != 16) return 0;
  for (const char c : name.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  const std::string_view digits = name.substr(0, dash);
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A save cut short (the process killed) leaves its temporary behind, with
// part of a note in it. Removed: regular files of exactly that name whose
// process no longer runs; each folder is looked through once per process,
// as only a process that has ended leaves such files.
void remove_abandoned_temporaries(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<fs::path> swept;
  {
    const std::lock_guard lock(mutex);
    if (!swept.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = temporary_owner(entry->d_name);
    if (owner <= 0 || owner == self) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // runs, or can't tell
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Makes the rename itself durable; a folder that cannot be flushed is no error.
void flush_folder(const fs::path& folder) {
  const Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

fs::path save_note_temporary(const fs::path& target, pid_t pid) {
  // A hash of the note's name instead of the name itself: the temporary name
  // fits NAME_MAX however long the note's name is.
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  const fs::path name = target.filename();
  for (const unsigned char c : name.native()) hash = (hash ^ c) * 1099511628211u;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return target.parent_path() / (".vesk-" + std::to_string(pid) + "-" + hex + "~");
}

Status save_note(const fs::path& path, std::string_view text) {
  std::error_code ec;
  fs::path target = fs::canonical(path, ec);
  if (ec) target = path;
  if (!target.has_relative_path()) return Error{"no parent directory"};
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return Error{"no file name"};

  if (Status writable = check_writable(target); !writable) return writable;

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
  remove_abandoned_temporaries(target.parent_path());
  return ok_status();
}

}  // namespace vesk
