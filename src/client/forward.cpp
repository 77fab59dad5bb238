#include "client/forward.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/capture.hpp"
#include "client/service_client.hpp"
#include "client/service_start.hpp"
#include "core/protocol.hpp"
#include "core/runtime_dir.hpp"
#include "core/service_socket.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// The service's socket in the runtime folder, when a socket can be there.
Result<fs::path> service_socket(const Result<fs::path>& rt) {
  if (!rt) return Error{rt.error()};
  const fs::path socket = *rt / SOCKET_NAME;
  if (auto fits = socket_path_fits(socket); !fits)
    return Error{"the socket path " + socket.string() + " is " + fits.error()};
  return socket;
}

// No service answered: start one, or run the app in this process.
int start_or_replace(const Arguments& args, const Result<fs::path>& rt, const Result<fs::path>& socket) {
  const std::string app = app_path();
  if (!needs_foreground(args)) {
    if (!socket) {
      std::fprintf(stderr, "vesk: %s; running without the service\n", socket.error().c_str());
    } else if (const int sock = start_service(app, *rt); sock >= 0) {
      if (const std::optional<int> status = run_client(sock, args)) return *status;
      std::fprintf(stderr, "vesk: the service closed the connection without answering; its log is %s\n",
                   (*rt / SERVICE_LOG_NAME).c_str());
      return 1;
    }
  }
  const int err = replace_with_app(app, args);
  std::fprintf(stderr, "vesk: could not start %s: %s\n", app.c_str(), std::strerror(err));
  return 127;
}

}  // namespace

int forward_request(Arguments args, std::int64_t tmain) {
  add_bench_times(args, tmain, std::getenv("VESK_T_SPAWN"));
  const Result<fs::path> rt = runtime_dir();
  if (const Status captured = capture_arguments(args, rt); !captured) {
    std::fprintf(stderr, "vesk: %s\n", captured.error().c_str());
    return 1;
  }
  const Result<fs::path> socket = service_socket(rt);
  if (socket && !has_script_flag(args)) {
    // Unanswered, the request was not run: the service was ending. It goes
    // on as when none answers.
    if (const int sock = connect_socket(*socket); sock >= 0)
      if (const std::optional<int> status = run_client(sock, args)) return *status;
  }
  // Nothing runs, so there is nothing to stop.
  if (has_quit_flag(args)) return 0;
  return start_or_replace(args, rt, socket);
}

}  // namespace vesk
