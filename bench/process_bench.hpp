// Helpers of the benchmarks that drive the built programs as processes.
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

// The built programs, beside this benchmark's folder.
inline std::filesystem::path built(const char* relative) {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / relative;
}

}  // namespace vesk::bench
