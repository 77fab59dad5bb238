// Everything `vesk` does with a request it does not answer itself.
#pragma once

#include <cstdint>

#include "client/arguments.hpp"

namespace vesk {

// Adds the --bench times, captures piped input, and hands the request to the
// service, starting one when none answers, or runs `vesk-app` in this
// process. `tmain` is the client's start time. Returns the exit status.
int forward_request(Arguments args, std::int64_t tmain);

}  // namespace vesk
