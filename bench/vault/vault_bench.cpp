// scan_notes and resolve_wikilink on generated vaults of growing size: both
// walk the whole vault on every call, so their time should grow linearly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/links.hpp"
#include "core/notes.hpp"

namespace fs = std::filesystem;

namespace {

// Notes spread over two levels of folders (about 50 notes a folder), plus an
// .obsidian folder that the scan must skip.
class GeneratedVaults {
 public:
  // Runs at program exit, as the one instance is a function-local static. An empty base_ means no
  // vault was made; the error code overload keeps a failed removal from throwing out of a
  // destructor.
  ~GeneratedVaults() {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }

  // Builds the vault of a given size on first request and hands out the stored path afterwards, so
  // file creation stays outside the timed loops. The reference stays valid because std::map does
  // not move its nodes when others are added.
  const fs::path& vault(int notes) {
    auto it = vaults_.find(notes);
    if (it != vaults_.end()) return it->second;
    if (base_.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-bench.XXXXXX";
      if (!mkdtemp(templ.data())) std::abort();
      base_ = templ;
    }
    const fs::path root = base_ / std::to_string(notes);
    fs::create_directories(root / ".obsidian");
    std::ofstream(root / ".obsidian/app.json") << "{}";
    for (int i = 0; i < notes; ++i) {
      const fs::path folder = root / ("Area " + std::to_string(i % 20)) /
                              ("Topic " + std::to_string((i / 20) % 50));
      // The pair of folder numbers repeats after 20 * 50 = 1000 notes, so the first 1000 have made
      // all the folders.
      if (i < 1000) fs::create_directories(folder);
      std::ofstream(folder / ("Note " + std::to_string(i) + ".md")) << "# Note\n";
    }
    return vaults_.emplace(notes, root).first->second;
  }

 private:
  fs::path base_;
  std::map<int, fs::path> vaults_;
};

GeneratedVaults& vaults() {
  static GeneratedVaults v;
  return v;
}

void BM_ScanNotes(benchmark::State& state) {
  const fs::path& vault = vaults().vault(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<vesk::NoteEntry> notes;
    vesk::scan_notes(vault, vault, notes);
    benchmark::DoNotOptimize(notes.data());
    // A wrong count fails the run, so a scan that skips notes cannot pass as a fast one.
    if (notes.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("count");
  }
  state.SetComplexityN(state.range(0));
}

void BM_ResolveWikilink(benchmark::State& state) {
  const fs::path& vault = vaults().vault(static_cast<int>(state.range(0)));
  // Note 83 lies here because 83 % 20 is 3 and 83 / 20 is 4; it exists even in the smallest vault
  // of 1000.
  const fs::path current = vault / "Area 3/Topic 4/Note 83.md";
  for (auto _ : state) {
    // The file is "Note 7.md", so a hit depends on matching without regard to case.
    auto found = vesk::resolve_wikilink(vault, current, "note 7");
    if (!found) state.SkipWithError("not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ScanNotes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ResolveWikilink)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();
