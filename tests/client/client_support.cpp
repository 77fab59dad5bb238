/*
 * Runs a program with its streams captured, and plays a Unix socket service that answers one
 * connection from a thread of its own. That thread stores the request without a lock, so readers
 * must join it first, as request() does. Its waits are bounded at ten seconds for the trigger file
 * and ten for a client, so a client that doesn't come leaves an empty request and not a hung test.
 */
#include "client/client_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/test_support.hpp"

namespace vesk::test {

namespace {

std::string read_fd(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

int listen_on(const fs::path& socket_path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  // bind fails when the path exists, and a socket file outlives the listener that made it, so a
  // leftover is removed first.
  unlink(socket_path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 4) != 0) {
    ADD_FAILURE() << "cannot listen on " << socket_path;
    close(listener);
    return -1;
  }
  return listener;
}

}  // namespace

FakeService::FakeService(fs::path socket, std::string reply, fs::path trigger)
    : socket_(std::move(socket)), trigger_(std::move(trigger)), reply_(std::move(reply)) {
  if (trigger_.empty()) {
    // Listening before the constructor returns, so a client started next finds it.
    const int listener = listen_on(socket_);
    thread_ = std::thread([this, listener] { serve(listener); });
  } else {
    thread_ = std::thread([this] {
      if (wait_for_file(trigger_)) serve(listen_on(socket_));
    });
  }
}

// Destroying a thread that was not joined ends the process. The join may last until a client comes
// or the waits run out.
FakeService::~FakeService() {
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::request() {
  if (thread_.joinable()) thread_.join();
  return request_;
}

void FakeService::serve(int listener) {
  if (listener < 0) return;
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 10'000) == 1) {
    const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Reading ends when the client shuts down its sending side, so the reply goes out after the
    // whole request has arrived.
    request_ = read_fd(conn);
    (void)!send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    close(conn);
  }
  close(listener);
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input,
                       const fs::path& cwd) {
  TempDir dir;
  const fs::path out = dir / "out", err = dir / "err";
  int in[2];
  if (pipe(in) != 0) throw std::runtime_error("pipe");
  // The input is written before the child exists to read it, so it must fit in the pipe's buffer
  // or the write would block for good.
  if (input.size() > 60'000) throw std::runtime_error("input larger than a pipe buffer");
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);

  // Everything the child needs is ready before fork: no allocation after it.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProgramRun run;
  run.pid = fork();
  if (run.pid == 0) {
    dup2(in[0], 0);
    // Output goes to files, not pipes: the parent reads it after waitpid, and a full pipe would
    // block the child before it could exit.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(125);
    execv(args[0], args.data());
    _exit(126);
  }
  close(in[0]);
  int wstatus = 0;
  waitpid(run.pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  return run;
}

void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

bool wait_for_file(const fs::path& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vesk::test
