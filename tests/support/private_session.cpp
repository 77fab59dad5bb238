/*
 * Starts a display server and a session bus as child processes and points this process's
 * environment at them. Each server is told to report where it can be reached on descriptor 3, and
 * the start blocks until that line arrives, so a variable is set only once its server has
 * answered. The pids are kept for the destructor, which ends the bus before the display.
 */
#include "support/private_session.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::test {

namespace {

// Runs `argv` with the write end of a pipe as descriptor 3 and answers its
// pid and the first line it writes there. The child dies with the test
// program, however that ends.
std::pair<pid_t, std::string> start_with_line(std::vector<std::string> argv) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end too, the read below would never see end of file from a child
  // that died.
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  // Nothing was written, for instance because execvp failed and the child left with 127; it is
  // reaped here, as no caller learns its pid.
  if (line.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return {pid, line};
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateSession::PrivateSession() {
  auto [display, number] = start_with_line(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"});
  display_ = display;
  try {
    auto [bus, address] = start_with_line(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"});
    bus_ = bus;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  } catch (...) {
    // The destructor doesn't run when the constructor throws, so the display must be stopped here.
    stop(display_);
    throw;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("XAUTHORITY");
}

PrivateSession::~PrivateSession() {
  stop(bus_);
  stop(display_);
}

}  // namespace vesk::test
