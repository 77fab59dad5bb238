/*
 * Finds a program on PATH, runs it in a forked child and waits for it. run_program prepares the
 * path, arguments and pipes before the fork, so that the child makes nothing but system calls up
 * to its exec. The parent then reads the captured output, reads the error pipe and reaps the
 * child, in that order. An exec that fails sends its errno through the error pipe, which sets it
 * apart from a program that ran and failed.
 */
#include "core/desktop_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Directories often carry execute permission too, so the file type is checked as well.
bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Leaves -1 behind, so closing twice, or closing one never opened, does nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Closes every descriptor from `from` up, except `keep`. Runs in the forked
// child, so only system calls.
void close_from(int from, int keep) {
  // With from 3 and keep 7, this closes 3 to 6 and goes on from 8.
  if (keep >= from) {
    if (keep > from) ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(keep - 1), 0);
    from = keep + 1;
  }
  if (::close_range(static_cast<unsigned>(from), UINT_MAX, 0) == 0) return;
  for (int fd = from; fd < 4096; ++fd)
    if (fd != keep) ::close(fd);
}

[[noreturn]] void exec_child(const char* path, char* const* argv, int out_fd, int error_fd) {
  if (out_fd >= 0) {
    // dup2 onto the same descriptor would leave close-on-exec set and the program without its
    // output, so the flag is cleared instead.
    if (out_fd == STDOUT_FILENO)
      ::fcntl(out_fd, F_SETFD, 0);
    else if (::dup2(out_fd, STDOUT_FILENO) < 0)
      ::_exit(127);
  }
  close_from(3, error_fd);
  ::execv(path, argv);
  // Saved first, as write may change errno.
  const int err = errno;
  ssize_t ignored = ::write(error_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

std::string read_until_end(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    if (is_executable_file(fs::path(name))) return fs::path(name);
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string_view search = env ? env : "/bin:/usr/bin";
  for (;;) {
    const auto colon = search.find(':');
    const std::string_view dir = search.substr(0, colon);
    // An empty entry is the working directory, as for execvp.
    const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    search.remove_prefix(colon + 1);
  }
}

Result<ChildExit> run_program(const std::vector<std::string>& argv, ChildOutput output) {
  if (argv.empty()) return Error{"no program to run"};
  const auto path = find_program(argv[0]);
  if (!path) return Error{"couldn't find " + argv[0]};

  // These pointers borrow from argv, which must stay unchanged until the fork.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int read_fd = -1, out_fd = -1, error_pipe[2] = {-1, -1};
  if (output == ChildOutput::Capture) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return system_error(errno);
    read_fd = p[0];
    out_fd = p[1];
  } else if (output == ChildOutput::Discard) {
    out_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out_fd < 0) return system_error(errno);
  }
  // Tells the parent when exec fails; closed by a successful exec.
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    const int err = errno;
    close_fd(read_fd);
    close_fd(out_fd);
    return system_error(err);
  }

  const pid_t pid = ::fork();
  if (pid == 0) exec_child(path->c_str(), args.data(), out_fd, error_pipe[1]);
  const int fork_errno = errno;
  // The parent must drop its write ends, or the reads below would never reach the end.
  close_fd(out_fd);
  close_fd(error_pipe[1]);
  if (pid < 0) {
    close_fd(read_fd);
    close_fd(error_pipe[0]);
    return system_error(fork_errno);
  }

  ChildExit result;
  // Read before waiting: a child blocked on a full pipe would never exit.
  if (read_fd >= 0) result.output = read_until_end(read_fd);
  close_fd(read_fd);
  const std::string exec_error = read_until_end(error_pipe[0]);
  close_fd(error_pipe[0]);
  const int status = wait_for(pid);

  // A successful exec closes the pipe with nothing written, so a whole int here is the errno of a
  // failed one.
  if (exec_error.size() == sizeof(int)) {
    int err = 0;
    exec_error.copy(reinterpret_cast<char*>(&err), sizeof err);
    return system_error(err);
  }
  if (status < 0) return system_error(errno);
  // Death by a signal counts as no success, but not as an error.
  result.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace vesk
