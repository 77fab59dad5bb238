// Helpers of the benchmarks that drive the built programs as processes.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::bench {

inline std::int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A note of every kind of block, about `bytes` long, under the heading `title`.
inline std::string note_text(std::size_t bytes, std::string_view title) {
  const std::string chunk =
      "## Section\n\nA paragraph with **strong** and *emphasis*, a [[Wiki link]] and `code`.\n\n"
      "- [ ] a task\n- [x] a done task\n  - nested item\n\n"
      "> [!note] Callout\n> body text\n\n```python\ndef f(x):\n    return x * 2\n```\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  std::string out = "# " + std::string(title) + "\n\n";
  while (out.size() < bytes) out += chunk;
  return out;
}

// CPU time the process `pid` has used, in clock ticks; -1 when it is gone.
inline long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = close + 2; i <= stat.size(); ++i) {
    if (i == stat.size() || stat[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += stat[i];
    }
  }
  // utime and stime, the 14th and 15th fields; the first two are before ")".
  return fields.size() > 12 ? std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()) : -1;
}

// The built programs, beside this benchmark's folder.
inline std::filesystem::path built(const char* relative) {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / relative;
}

}  // namespace vesk::bench
