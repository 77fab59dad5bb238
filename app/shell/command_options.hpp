// The argument scan of a request: options, file arguments, or an answer that
// ends the request at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/immediate_reply.hpp"

namespace vesk {

extern const std::string_view USAGE_TEXT;

struct CommandOptions {
  std::optional<std::string> task;
  bool edit = false;
  bool today = false;
  bool service = false;
  bool settings = false;
  std::optional<std::string> script_steps;
  std::optional<std::int64_t> t0;     // monotonic microseconds
  std::optional<std::int64_t> tmain;
  std::optional<std::uint64_t> line;  // +N
  std::vector<std::string> files;

  bool bench() const { return t0.has_value(); }
  bool operator==(const CommandOptions&) const = default;
};

// Options answered at once, without the rest of the arguments.
enum class ImmediateAction { Quit, Check };

using ScanResult = std::variant<CommandOptions, ImmediateReply, ImmediateAction>;

// `now` is the monotonic time taken for a bare --bench.
ScanResult scan_arguments(const std::vector<std::string>& args, std::int64_t now);

}  // namespace vesk
