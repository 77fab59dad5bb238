#include "app/window/document/memory_fit.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace vesk {

namespace {

// Measured by bench/memory on GTK 4.8, layout of every line included, with
// some room: a line costs GTK's buffer and its layout about 300 bytes, a
// change of style (a tag's toggle, twice a run) about 100, a byte of text
// about 5, and our own records for them a little more.
constexpr std::uint64_t PER_LINE = 400;
constexpr std::uint64_t PER_MARK = 150;
constexpr std::uint64_t PER_BYTE = 8;

// One document may take this share of what the machine has available: the
// other windows, and the machine, keep the rest.
constexpr std::uint64_t SHARE_NUM = 1, SHARE_DEN = 2;

// Where a style may change: Markdown's marks, and in code the punctuation
// that parts tokens. Prose's full stops and commas count too; they are few.
constexpr bool is_mark(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

std::uint64_t line_cost(std::string_view line) {
  std::uint64_t marks = 0;
  for (unsigned char c : line) marks += is_mark(c);
  return PER_LINE + PER_BYTE * line.size() + PER_MARK * marks;
}

AvailableMemory& available_source() {
  static AvailableMemory source = [] () -> std::optional<std::uint64_t> {
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return mem_available(text.str());
  };
  return source;
}

std::string gigabytes(std::uint64_t bytes) {
  if (bytes < (1ull << 20)) return "less than 1 MB";
  char out[32];
  if (bytes >= (1ull << 30))
    std::snprintf(out, sizeof out, "%.1f GB", static_cast<double>(bytes) / (1ull << 30));
  else
    std::snprintf(out, sizeof out, "%.1f MB", static_cast<double>(bytes) / (1ull << 20));
  return out;
}

}  // namespace

std::uint64_t estimate_shown_bytes(std::string_view text) { return fit_in_memory(text, UINT64_MAX).needed; }

MemoryFit fit_in_memory(std::string_view text, std::uint64_t budget) {
  MemoryFit fit;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    fit.needed += line_cost(text.substr(at, end - at));
    ++fit.total_lines;
    if (fit.whole && fit.needed > budget) fit.whole = false;
    if (fit.whole) {
      fit.bytes = end;
      fit.lines = fit.total_lines;
    }
    at = end;
  }
  return fit;
}

std::optional<std::uint64_t> mem_available(std::string_view meminfo) {
  constexpr std::string_view key = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    const std::size_t nl = std::min(meminfo.find('\n', at), meminfo.size());
    std::string_view line = meminfo.substr(at, nl - at);
    at = nl + 1;
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t kb = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
      if (kb > UINT64_MAX / 10 / 1024) return std::nullopt;
      kb = kb * 10 + static_cast<std::uint64_t>(line[digits] - '0');
    }
    if (digits == 0 || line.substr(digits) != " kB") return std::nullopt;
    return kb * 1024;
  }
  return std::nullopt;
}

AvailableMemory set_available_memory(AvailableMemory source) {
  return std::exchange(available_source(), std::move(source));
}

std::uint64_t document_share(std::uint64_t available, std::uint64_t given_back) {
  const std::uint64_t freed = given_back > UINT64_MAX - available ? UINT64_MAX : available + given_back;
  return freed / SHARE_DEN * SHARE_NUM;
}

std::optional<std::uint64_t> document_budget() {
  const auto available = available_source()();
  if (!available) return std::nullopt;
  return document_share(*available, 0);
}

bool fits_in_memory(std::string_view text, std::string_view replaced) {
  const auto available = available_source()();
  return !available || fit_in_memory(text, document_share(*available, estimate_shown_bytes(replaced))).whole;
}

std::string shown_in_part_banner(const MemoryFit& fit, std::uint64_t budget) {
  return "SHOWN IN PART \u00b7 the first " + std::to_string(fit.lines) + " of " + std::to_string(fit.total_lines) +
         " lines: all would take about " + gigabytes(fit.needed) + ", and " + gigabytes(budget) +
         " can be spared";
}

std::string too_large_refusal(const MemoryFit& fit, std::uint64_t budget) {
  return "Showing it would take about " + gigabytes(fit.needed) + " of memory, and this machine can spare " +
         gigabytes(budget) + " now.";
}

}  // namespace vesk
