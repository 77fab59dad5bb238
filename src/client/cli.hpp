// The `vesk` command: what it does with its arguments.
#pragma once

namespace vesk {

// Runs the client and returns its exit status.
int run_client(int argc, char** argv);

}  // namespace vesk
