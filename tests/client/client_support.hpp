// Stand-ins for the service and helpers to run the `vesk` program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

namespace fs = std::filesystem;

// Listens on `socket` (once `trigger` exists, when given), serves one
// connection: reads the request to its end, writes `reply`, closes.
class FakeService {
 public:
  FakeService(fs::path socket, std::string reply, fs::path trigger = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // The request bytes; empty when no client came within 10 s.
  std::string request();

 private:
  void serve(int listener);

  fs::path socket_, trigger_;
  std::string reply_, request_;
  std::thread thread_;
};

struct ProgramRun {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
  pid_t pid = 0;
};

// Runs `argv` in `cwd` with `input` on standard input (a pipe).
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input = {},
                       const fs::path& cwd = {});

// Writes an executable shell script.
void write_script(const fs::path& path, const std::string& body);

// Waits up to 10 s for `path` to exist.
bool wait_for_file(const fs::path& path);

}  // namespace vesk::test
