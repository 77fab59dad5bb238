#include "client/cli.hpp"

#include <cstdio>
#include <string_view>

#include "client/complete.hpp"
#include "client/setup.hpp"

namespace vesk {

int run_client(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "-V" || first == "--version") {
    std::printf("vesk %s\n", VESK_VERSION);
    return 0;
  }
  if (first == "--setup") return setup_command(argc, argv);
  if (first == "--complete") return complete_command(argc, argv);
  std::fprintf(stderr, "vesk: the service client isn't available yet\n");
  return 1;
}

}  // namespace vesk
