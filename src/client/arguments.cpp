/*
 * Tests the argument list for exact flags through one shared search, and for a `--bench` run
 * appends two timing arguments in microseconds.
 */
#include "client/arguments.hpp"

#include <time.h>

#include <algorithm>

#include "core/decimal.hpp"

namespace vesk {

namespace {

bool has_any(const Arguments& args, std::initializer_list<std::string_view> wanted) {
  // Whole arguments are compared, at any position, so "--bench=1" doesn't match "--bench".
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return std::find(wanted.begin(), wanted.end(), a) != wanted.end();
  });
}

}  // namespace

std::int64_t monotonic_micros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds are cut to whole microseconds: 2 s and 1,999 ns give 2,000,001.
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

bool has_bench_flag(const Arguments& args) { return has_any(args, {"--bench"}); }

bool has_quit_flag(const Arguments& args) { return has_any(args, {"--quit"}); }

bool needs_foreground(const Arguments& args) {
  return has_any(args, {"-h", "--help", "--bench", "--check", "--script"});
}

bool has_script_flag(const Arguments& args) { return has_any(args, {"--script"}); }

std::optional<std::int64_t> parse_spawn_time(std::string_view text) {
  return parse_signed_decimal(text);
}

void add_bench_times(Arguments& args, std::int64_t tmain, const char* spawn_time) {
  if (!has_bench_flag(args)) return;
  // A well-formed value is ASCII, so it is valid UTF-8 as well.
  const auto spawned = spawn_time ? parse_spawn_time(spawn_time) : std::nullopt;
  // With no usable launch time both arguments carry tmain, so the interval between them is zero.
  args.push_back("--t0=" + std::to_string(spawned.value_or(tmain)));
  args.push_back("--tmain=" + std::to_string(tmain));
}

}  // namespace vesk
