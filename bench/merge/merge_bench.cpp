// merge3 on growing notes with scattered edits on both sides, and on the
// largest diff it accepts: time, and the peak of heap bytes during one merge.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/edit/merge.hpp"

namespace {

std::atomic<std::size_t> live{0}, peak{0};

void* counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t now = live += malloc_usable_size(p);
  for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

struct Three {
  std::string base, ours, theirs;
};

// A note of short paragraphs and list items of about `bytes`; each side edits
// 40 paragraphs spread over the whole note, never the same one.
Three scattered(std::size_t bytes) {
  Three t;
  std::size_t count = 0;
  while (t.base.size() < bytes) {
    std::string block = count % 5 == 4 ? "- item " + std::to_string(count) + "\n\n"
                                       : "Paragraph " + std::to_string(count) +
                                             " says something about the subject at hand.\n\n";
    t.base += block;
    ++count;
  }
  const std::size_t step = count / 40 + 1;
  std::size_t i = 0;
  for (std::size_t at = 0; at < t.base.size();) {
    const std::size_t end = t.base.find("\n\n", at) + 2;
    const std::string block = t.base.substr(at, end - at);
    t.ours += i % step == 0 ? "Ours: " + block : block;
    t.theirs += i % step == step / 2 ? "Theirs: " + block : block;
    at = end;
    ++i;
  }
  return t;
}

void run(benchmark::State& state, const Three& t, bool line_mode) {
  std::size_t conflicts = 0, gave_up = 0, most = 0;
  for (auto _ : state) {
    peak = live.load();
    const std::size_t before = live;
    vesk::MergeResult r = vesk::merge3(t.base, t.ours, t.theirs, line_mode);
    most = std::max(most, peak - before);
    conflicts = r.conflicts;
    gave_up = r.gave_up;
    benchmark::DoNotOptimize(r);
  }
  state.counters["note_bytes"] = static_cast<double>(t.base.size());
  state.counters["peak_bytes"] = static_cast<double>(most);
  state.counters["conflicts"] = static_cast<double>(conflicts);
  state.counters["gave_up"] = static_cast<double>(gave_up);
}

void BM_MergeScattered(benchmark::State& state) {
  const Three t = scattered(static_cast<std::size_t>(state.range(0)));
  run(state, t, state.range(1) != 0);
}
BENCHMARK(BM_MergeScattered)
    ->ArgNames({"bytes", "lines"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Unmatched middles of 4000 lines each: exactly DIFF_CELL_LIMIT cells.
void BM_MergeAtCellLimit(benchmark::State& state) {
  Three t;
  for (int i = 0; i < 4000; ++i) {
    t.base += "base line " + std::to_string(i) + "\n";
    t.ours += "our line " + std::to_string(i) + "\n";
  }
  t.theirs = t.base + "appended\n";
  run(state, t, true);
}
BENCHMARK(BM_MergeAtCellLimit)->Unit(benchmark::kMillisecond);

// A note of 16 million lines with one edit on each side: the merge gives up
// before building per-unit arrays, so its peak stays near nothing.
void BM_MergeSixteenMillionLines(benchmark::State& state) {
  Three t;
  t.base.reserve(32'000'000);
  for (int i = 0; i < 16'000'000; ++i) t.base += "x\n";
  t.ours = "ours\n" + t.base;
  t.theirs = t.base + "theirs\n";
  run(state, t, true);
}
BENCHMARK(BM_MergeSixteenMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
