/*
 * Finds the app's executable and either starts it as a background service or turns this process
 * into it. start_service opens the log, spawns the app detached, then polls the socket until a
 * connection succeeds or time runs out; the connection it returns is the one the caller sends its
 * request on. replace_with_app is the other way out, used when the service can't be had or the
 * request needs the foreground. Both take the path that app_path worked out from the running
 * executable.
 */
#include "client/service_start.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/service_client.hpp"
#include "core/protocol.hpp"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that the service
// inherits the client's environment.
extern char** environ;

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr const char* APP_NAME = "vesk-app";

// Monotonic time, so that setting the system clock during a start neither cuts the wait short nor
// stretches it.
std::int64_t monotonic_nanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_nanos(std::int64_t nanos) {
  // Split into whole seconds and the rest, since tv_nsec must stay below one second: 5'000'000 ns
  // becomes 0 s and 5'000'000 ns.
  timespec left{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
  // A signal ends the sleep early and leaves the remaining time in `left`, so each retry sleeps
  // only what is left. The error is the return value here, not errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

// Frees the spawn attributes on every path out of spawn_detached.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  // A copy would destroy the same spawn objects twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The service gets its own session, so it survives the terminal, and only
// descriptors 0 to 2. posix_spawn reports a failed exec, unlike fork+exec.
bool spawn_detached(const std::string& app, int log_fd) {
  SpawnSetup s;
  // The log first: started with a standard stream closed, it may be 0 or 1.
  if (log_fd >= 0)
    posix_spawn_file_actions_adddup2(&s.actions, log_fd, 2);
  else
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  // File actions run in the order they were added. By now the log is on 2, so replacing 0 and 1
  // can no longer lose it.
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  // Comes after the dup2, which still needs log_fd: this closes the original along with whatever
  // else the client had open.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  // Without HOME the service keeps the client's working directory.
  if (const char* home = std::getenv("HOME")) posix_spawn_file_actions_addchdir_np(&s.actions, home);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID);

  std::string service_flag = "--service";
  char* argv[] = {const_cast<char*>(app.c_str()), service_flag.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns an error number and 0 on success. The pid is not kept, as the service is
  // reached only through its socket.
  return posix_spawnp(&pid, app.c_str(), &s.actions, &s.attr, argv, environ) == 0;
}

}  // namespace

std::string app_beside(const fs::path& exe) {
  const fs::path sibling = exe.parent_path() / APP_NAME;
  struct stat st {};
  // A name without a folder would give a relative "vesk-app" and test the working directory, so it
  // goes straight to the PATH lookup. With /usr/bin/vesk, /usr/bin/vesk-app is tested.
  if (exe.has_parent_path() && ::stat(sibling.c_str(), &st) == 0) return sibling.string();
  return APP_NAME;
}

std::string app_path() {
  std::error_code ec;
  // The kernel's link names the real binary, so a client started through a symlink still looks
  // beside the file itself and not beside the link.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(APP_NAME) : app_beside(exe);
}

int start_service(const std::string& app, const fs::path& rt, std::chrono::nanoseconds timeout) {
  const fs::path log = rt / SERVICE_LOG_NAME;
  // A log that can't be opened does not stop the start: spawn_detached then sends stderr to
  // /dev/null. O_APPEND keeps what earlier runs wrote.
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  const bool spawned = spawn_detached(app, log_fd);
  if (log_fd >= 0) ::close(log_fd);
  if (!spawned) return -1;

  const fs::path socket = rt / SOCKET_NAME;
  const std::int64_t deadline = monotonic_nanos() + timeout.count();
  const auto interval = std::chrono::nanoseconds(SERVICE_POLL_INTERVAL).count();
  // The clock is checked before each try, so a timeout of zero spawns the service and returns -1
  // without connecting. With the defaults, 5000 ms and 5 ms between tries allow at most about 1000
  // tries. A failed connect just means not yet, because the socket may not exist until the service
  // listens.
  while (monotonic_nanos() < deadline) {
    const int sock = connect_socket(socket);
    if (sock >= 0) return sock;
    sleep_nanos(interval);
  }
  return -1;
}

int replace_with_app(const std::string& app, const Arguments& args) {
  std::vector<char*> argv;
  // Two more than the arguments: the program name in front and the null pointer that execvp needs
  // at the end.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(app.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // exec discards what stdio still holds in memory, so anything printed so far must be written out
  // first.
  std::fflush(stdout);
  ::execvp(app.c_str(), argv.data());
  // Reached only when execvp failed, as a successful call does not return.
  return errno;
}

}  // namespace vesk
