/*
 * Picks the client's action from its first argument: print the version, run setup, list
 * completions, or forward the whole request.
 */
#include "client/cli.hpp"

#include <cstdio>
#include <string_view>

#include "client/arguments.hpp"
#include "client/complete.hpp"
#include "client/forward.hpp"
#include "client/setup.hpp"

namespace vesk {

int run_client(int argc, char** argv) {
  const std::int64_t tmain = monotonic_micros();
  // Only argv[1] selects a command; "--setup" in a later position is forwarded like any argument.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "-V" || first == "--version") {
    std::printf("vesk %s\n", VESK_VERSION);
    return 0;
  }
  if (first == "--setup") return setup_command(argc, argv);
  if (first == "--complete") return complete_command(argc, argv);
  return forward_request(argc > 1 ? Arguments(argv + 1, argv + argc) : Arguments(), tmain);
}

}  // namespace vesk
