// The obsidian.json scanner on malformed files of growing size: every vault
// lookup reads the file, so its time must grow linearly with the file.
#include <benchmark/benchmark.h>

#include <string>

#include "core/obsidian.hpp"

namespace {

// One object holding `bytes` worth of "path" keys.
std::string many_paths_in_one_object(std::size_t bytes) {
  std::string text = "{\"vaults\":{\"a\":{";
  while (text.size() < bytes) text += "\"path\":\"/v\", \"ts\":1, ";
  return text + "\"open\":true}}}";
}

// The same keys without any braces.
std::string no_braces(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "\"path\":\"/v\", \"ts\":1, ";
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto vaults = vesk::scan_obsidian_json(text);
    benchmark::DoNotOptimize(vaults.data());
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(text.size()));
}

void BM_RegistryManyPathsInOneObject(benchmark::State& state) {
  run(state, many_paths_in_one_object(static_cast<std::size_t>(state.range(0))));
}

void BM_RegistryNoBraces(benchmark::State& state) {
  run(state, no_braces(static_cast<std::size_t>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_RegistryManyPathsInOneObject)
    ->Arg(10'000)->Arg(100'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RegistryNoBraces)
    ->Arg(10'000)->Arg(100'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->Complexity();
