// An answer a command gives at once, without a window: its exit status and
// the text for the user. Made where the answer is decided (the argument
// scan, adding a task) and sent by the shell.
#pragma once

#include <string>

namespace vesk {

struct ImmediateReply {
  int status = 0;
  std::string text;
  bool operator==(const ImmediateReply&) const = default;
};

}  // namespace vesk
