/*
 * Parses signed decimal times and adds them to a `--bench` argument list, so that the later
 * argument scan finds the start times among the ordinary arguments.
 */
#include "app/shell/bench_args.hpp"

#include <algorithm>

#include "core/unicode.hpp"

namespace vesk {

std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate negatively so that INT64_MIN parses.
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // The division truncates toward zero: a last digit of 8 allows -922337203685477580 and reaches
    // INT64_MIN, while 9 moves the limit to -922337203685477579 and is refused.
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

void add_bench_timing(std::vector<std::string>& args, const char* t_spawn, std::int64_t tmain) {
  const bool bench = std::find(args.begin(), args.end(), "--bench") != args.end();
  const bool has_t0 = std::any_of(args.begin(), args.end(),
                                  [](const std::string& a) { return a.rfind("--t0=", 0) == 0; });
  // Times already present stay: the scan lets the last `--t0=` win, so an appended one would
  // replace them.
  if (!bench || has_t0) return;
  std::optional<std::int64_t> t0;
  if (t_spawn && is_utf8(t_spawn)) t0 = parse_i64(t_spawn);
  args.push_back("--t0=" + std::to_string(t0.value_or(tmain)));
  args.push_back("--tmain=" + std::to_string(tmain));
}

}  // namespace vesk
