// Tests on the client's arguments (raw bytes, never re-encoded) and the
// timing arguments it adds for `--bench`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

using Arguments = std::vector<std::string>;

// CLOCK_MONOTONIC in microseconds, the clock of every timing argument.
std::int64_t monotonic_micros();

bool has_bench_flag(const Arguments& args);
bool has_quit_flag(const Arguments& args);
// Requests that need a process of their own: "-h", "--help", "--bench",
// "--check", "--script".
bool needs_foreground(const Arguments& args);
// A scripted run, whose log and screenshots belong to the caller, never runs
// in the service, even when one answers.
bool has_script_flag(const Arguments& args);

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_spawn_time(std::string_view text);

// With "--bench" among `args`, appends "--t0={t0}" and "--tmain={tmain}";
// t0 is the launch time in `spawn_time` (the value of VESK_T_SPAWN, null
// when unset) when well-formed, else `tmain`.
void add_bench_times(Arguments& args, std::int64_t tmain, const char* spawn_time);

}  // namespace vesk
