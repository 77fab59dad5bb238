// Timing arguments that `--bench` carries into command handling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// An optional sign, then ASCII digits only, without overflow.
std::optional<std::int64_t> parse_i64(std::string_view text);

// With "--bench" among `args` and no "--t0=...", appends "--t0=" (VESK_T_SPAWN
// when well formed, else `tmain`) and "--tmain=".
void add_bench_timing(std::vector<std::string>& args, const char* t_spawn, std::int64_t tmain);

}  // namespace vesk
