// Paths that grow with the vault or with the input, each beside its baseline
// in the same run:
// - a note of folder links rendered with and without a vault of 10,000 notes
//   (goal: within 100 ms), and the marking as it was (a vault listing for
//   each folder link) on the same note;
// - CPU per key in the switcher and in the wikilink completion at 20,000
//   notes (goal: under 30 ms), beside one listing of that vault (what every
//   key used to cost, twice in the completion), and the completion in a
//   note of the vault saved before each key beside the one that isn't;
// - a paragraph repeating "a*_~" (or "~~\n~*"), a table of styled rows and a
//   note of folded callouts at 1x and 4x size (goal: under 5x the time).
// Times are CPU time of the process. Needs a display: run under xvfb-run with
// GSK_RENDERER=cairo.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/render/render.hpp"
#include "app/style/tag_runs.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/editing/completion_popup.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/switcher/switcher.hpp"
#include "bench/open/bench_window.hpp"
#include "core/links.hpp"
#include "core/notes.hpp"
#include "markdown/parser.hpp"

namespace {

namespace fs = std::filesystem;

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Every measured sample by case name, for the summary.
std::map<std::string, std::vector<double>> samples;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void record(benchmark::State& state, const std::string& name, double seconds) {
  samples[name].push_back(seconds);
  state.SetIterationTime(seconds);
}

struct Window : vesk::bench::BenchWindow {
  Window() : BenchWindow("dev.vesk.Bench.Large", true) {}

  // Notes spread over two levels of folders, about 20 a folder; the folders
  // are dated an hour back, as in a vault not being changed this moment.
  const fs::path& vault(int notes) {
    auto it = vaults.find(notes);
    if (it != vaults.end()) return it->second;
    const fs::path root = dir / ("vault" + std::to_string(notes));
    fs::create_directories(root / ".obsidian");
    for (int i = 0; i < notes; ++i) {
      const fs::path folder = root / ("Area " + std::to_string(i % 20)) / ("Topic " + std::to_string((i / 20) % 50));
      if (i < 1000) fs::create_directories(folder);
      std::ofstream(folder / ("Note " + std::to_string(i) + ".md")) << "# Note\n";
    }
    const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_directory()) utimensat(AT_FDCWD, entry.path().c_str(), hour_ago, 0);
    utimensat(AT_FDCWD, root.c_str(), hour_ago, 0);
    return vaults.emplace(notes, root).first->second;
  }

  void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::map<int, fs::path> vaults;
};

Window& window() {
  static Window w;
  return w;
}

void use_vault(const std::optional<fs::path>& vault) {
  if (vault)
    setenv("VESK_VAULT", vault->c_str(), 1);
  else
    unsetenv("VESK_VAULT");
}

// About 1 KB: prose and twenty links into folders.
std::string links_note() {
  std::string note = "# Links\n\n";
  for (int i = 0; i < 20; ++i)
    note += "- see [[Area " + std::to_string(i % 20) + "/Topic " + std::to_string(i % 50) + "/Note " +
            std::to_string(i * 20 + i % 20) + "]] for part " + std::to_string(i) + "\n";
  return note;
}

const vesk::DocumentKind NOTE{vesk::DocumentKind::Kind::Note, std::nullopt};

void links_note_render(benchmark::State& state) {
  auto& win = window();
  const bool with_vault = state.range(0) != 0;
  const std::string name = with_vault ? "links note, 10,000-note vault" : "links note, no vault";
  state.SetLabel(name);
  const std::optional<fs::path> vault = with_vault ? std::optional(win.vault(10000)) : std::nullopt;
  use_vault(vault);
  const std::string note = links_note();
  for (auto _ : state) {
    win.w->doc.kind = NOTE;
    win.w->doc.source = note;
    win.w->doc.path = (vault ? *vault : win.dir) / "links.md";
    win.w->last_rendered.reset();
    const double start = cpu_now();
    vesk::render_document(*win.w);
    record(state, name, cpu_now() - start);
    win.settle();
  }
  use_vault(std::nullopt);
}
BENCHMARK(links_note_render)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The marking as it was: one listing for the names without a folder, and one
// resolution (a listing) for each link with a folder.
void links_note_old_marking(benchmark::State& state) {
  auto& win = window();
  const fs::path& vault = win.vault(10000);
  const std::string name = "old marking, 10,000-note vault";
  state.SetLabel(name);
  const fs::path current = vault / "links.md";
  std::vector<std::string> targets;
  for (int i = 0; i < 20; ++i)
    targets.push_back("Area " + std::to_string(i % 20) + "/Topic " + std::to_string(i % 50) + "/Note " +
                      std::to_string(i * 20 + i % 20));
  for (auto _ : state) {
    const double start = cpu_now();
    std::vector<vesk::NoteEntry> notes;
    vesk::scan_notes(vault, vault, notes);
    std::size_t found = 0;
    for (const auto& t : targets) found += vesk::resolve_wikilink(vault, current, t).has_value();
    benchmark::DoNotOptimize(found);
    record(state, name, cpu_now() - start);
  }
}
BENCHMARK(links_note_old_marking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What every key used to cost: a listing of the vault, newest first.
void vault_listing(benchmark::State& state) {
  auto& win = window();
  const fs::path& vault = win.vault(20000);
  const std::string name = "one listing, 20,000 notes";
  state.SetLabel(name);
  for (auto _ : state) {
    const double start = cpu_now();
    std::vector<vesk::NoteEntry> notes;
    vesk::scan_notes(vault, vault, notes);
    vesk::sort_newest_first(notes);
    benchmark::DoNotOptimize(notes.data());
    record(state, name, cpu_now() - start);
  }
}
BENCHMARK(vault_listing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const char* const QUERY = "note 1234";

void switcher_keys(benchmark::State& state) {
  auto& win = window();
  use_vault(win.vault(20000));
  win.w->doc.kind = NOTE;
  win.w->doc.source = "# A note\n";
  win.w->doc.path = win.dir / "switcher.md";
  win.w->last_rendered.reset();
  vesk::render_document(*win.w);
  state.SetLabel("switcher per key, 20,000 notes");
  for (auto _ : state) {
    double start = cpu_now();
    vesk::open_switcher(*win.w, vesk::SwitcherMode::Everything);
    samples["switcher opening, 20,000 notes"].push_back(cpu_now() - start);
    double keys = 0;
    std::string query;
    for (const char* c = QUERY; *c; ++c) {
      query += *c;
      start = cpu_now();
      gtk_editable_set_text(GTK_EDITABLE(win.w->switcher_entry), query.c_str());
      const double one = cpu_now() - start;
      samples["switcher per key, 20,000 notes"].push_back(one);
      keys += one;
      win.settle();
    }
    state.SetIterationTime(keys / static_cast<double>(query.size()));
    vesk::close_switcher(*win.w);
    win.settle();
  }
  use_vault(std::nullopt);
}
BENCHMARK(switcher_keys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void completion_keys(benchmark::State& state) {
  auto& win = window();
  const fs::path& vault = win.vault(20000);
  use_vault(vault);
  state.SetLabel("completion per key, 20,000 notes");
  // Outside the vault, whose folders would otherwise have changed this moment.
  const fs::path note = win.dir / "completion.md";
  std::ofstream(note) << "# Top\n\nSee\n";
  vesk::open_document(*win.w, note, vesk::JumpTarget{});
  GtkTextBuffer* buffer = nullptr;
  for (auto _ : state) {
    vesk::edit_block(*win.w, vesk::view_private(win.w->view).blocks.size() - 1, vesk::CaretPlacement::at_end());
    buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(win.w->view));
    double start = cpu_now();
    gtk_text_buffer_insert_interactive_at_cursor(buffer, " [[", -1, TRUE);
    samples["completion opening, 20,000 notes"].push_back(cpu_now() - start);
    if (!vesk::completion_visible(*win.w)) state.SkipWithError("no popup");
    double keys = 0;
    for (const char* c = QUERY; *c; ++c) {
      start = cpu_now();
      gtk_text_buffer_insert_interactive_at_cursor(buffer, std::string(1, *c).c_str(), -1, TRUE);
      const double one = cpu_now() - start;
      samples["completion per key, 20,000 notes"].push_back(one);
      keys += one;
      win.settle();
    }
    state.SetIterationTime(keys / static_cast<double>(std::char_traits<char>::length(QUERY)));
    vesk::leave_editing(*win.w);
    win.settle();
  }
  use_vault(std::nullopt);
}
BENCHMARK(completion_keys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A note of the vault typed in with a pause before each key, long enough for
// the autosave to write the note: its folder has just changed at every key.
void completion_keys_saved(benchmark::State& state) {
  auto& win = window();
  const fs::path& vault = win.vault(20000);
  use_vault(vault);
  const std::string name = "completion per key after a save";
  state.SetLabel(name);
  const fs::path note = vault / "Area 3" / "completion.md";
  std::ofstream(note) << "# Top\n\nSee\n";
  const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, note.parent_path().c_str(), hour_ago, 0);
  vesk::open_document(*win.w, note, vesk::JumpTarget{});
  for (auto _ : state) {
    vesk::edit_block(*win.w, vesk::view_private(win.w->view).blocks.size() - 1, vesk::CaretPlacement::at_end());
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(win.w->view));
    gtk_text_buffer_insert_interactive_at_cursor(buffer, " [[", -1, TRUE);
    if (!vesk::completion_visible(*win.w)) state.SkipWithError("no popup");
    double keys = 0;
    for (const char* c = QUERY; *c; ++c) {
      vesk::autosave_tick(*win.w);  // what the pause lets happen
      win.settle();
      const double start = cpu_now();
      gtk_text_buffer_insert_interactive_at_cursor(buffer, std::string(1, *c).c_str(), -1, TRUE);
      const double one = cpu_now() - start;
      samples[name + ", 20,000 notes"].push_back(one);
      keys += one;
      win.settle();
    }
    state.SetIterationTime(keys / static_cast<double>(std::char_traits<char>::length(QUERY)));
    vesk::leave_editing(*win.w);
    win.settle();
  }
  use_vault(std::nullopt);
}
BENCHMARK(completion_keys_saved)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Inputs at a size; each case runs at 1x and 4x.
struct Grown {
  const char* name;
  std::string (*make)(int scale);
  bool parse_only;
};

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out + "\n";
}

const Grown GROWN[] = {
    {"paragraph of a*_~, 100 KB", [](int k) { return repeated("a*_~", 100000u * static_cast<unsigned>(k)); }, true},
    {"paragraph of ~~ and ~*, 100 KB", [](int k) { return repeated("~~\n~*", 100000u * static_cast<unsigned>(k)); },
     true},
    {"styled table, 12,000 rows",
     [](int k) {
       std::string t = "| a | b | c |\n|---|---|---|\n";
       for (int i = 0; i < 12000 * k; ++i) t += "| **a** | **b** | `c` |\n";
       return t;
     },
     false},
    {"folded callouts, 16,000",
     [](int k) {
       std::string t;
       for (int i = 0; i < 16000 * k; ++i) t += "> [!note]- Title " + std::to_string(i) + "\n> body\n\n";
       return t;
     },
     false},
};

struct RenderFixture {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  std::shared_ptr<vesk::TagSet> tags = vesk::build_tag_set(table);
  RenderFixture() {
    tags->pango_context =
        vesk::Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  }
  ~RenderFixture() {
    tags.reset();
    g_object_unref(table);
  }
};

void grown_input(benchmark::State& state) {
  window();  // GTK is set up
  const Grown& g = GROWN[state.range(0)];
  const int scale = static_cast<int>(state.range(1));
  const std::string name = std::string(g.name) + (scale == 1 ? " (1x)" : " (4x)");
  state.SetLabel(name);
  const std::string text = g.make(scale);
  RenderFixture f;
  for (auto _ : state) {
    const double start = cpu_now();
    if (g.parse_only) {
      md::Parser parser(text);
      std::size_t events = 0;
      while (parser.next()) ++events;
      benchmark::DoNotOptimize(events);
      record(state, name, cpu_now() - start);
    } else {
      GtkTextBuffer* buffer = gtk_text_buffer_new(f.table);
      gtk_text_buffer_set_enable_undo(buffer, FALSE);
      vesk::RenderedDoc doc = vesk::render_markdown(buffer, *f.tags, text);
      record(state, name, cpu_now() - start);
      benchmark::DoNotOptimize(doc.blocks.data());
      vesk::release_buffer(buffer);
    }
  }
}
BENCHMARK(grown_input)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void print_pair(const char* what, const std::string& a, const std::string& b, const char* goal) {
  if (!samples.count(a) || !samples.count(b)) return;
  const double x = median(samples[a]) * 1e3, y = median(samples[b]) * 1e3;
  std::printf("  %-34s %10.2f ms  beside %-34s %10.2f ms  (%s)\n", what, y, a.c_str(), x, goal);
}

}  // namespace

int main(int argc, char** argv) {
  // The "no vault" runs must not find the user's own vault.
  char* home = g_dir_make_tmp("vesk-bench-home-XXXXXX", nullptr);
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nmedian CPU time, each path beside its baseline\n");
  print_pair("links note, 10,000-note vault", "links note, no vault", "links note, 10,000-note vault",
             "goal: within 100 ms");
  print_pair("old marking, 10,000-note vault", "links note, no vault", "old marking, 10,000-note vault",
             "the marking as it was");
  print_pair("switcher per key", "one listing, 20,000 notes", "switcher per key, 20,000 notes",
             "goal: under 30 ms");
  print_pair("switcher opening", "one listing, 20,000 notes", "switcher opening, 20,000 notes", "one listing");
  print_pair("completion per key", "one listing, 20,000 notes", "completion per key, 20,000 notes",
             "goal: under 30 ms");
  print_pair("completion per key after a save", "completion per key, 20,000 notes",
             "completion per key after a save, 20,000 notes", "goal: under 30 ms");
  print_pair("completion opening", "one listing, 20,000 notes", "completion opening, 20,000 notes", "one listing");
  for (const Grown& g : GROWN) {
    const std::string one = std::string(g.name) + " (1x)", four = std::string(g.name) + " (4x)";
    if (!samples.count(one) || !samples.count(four)) continue;
    const double a = median(samples[one]), b = median(samples[four]);
    std::printf("  %-34s %10.2f ms  beside 1x %10.2f ms  %5.2fx for 4x the size (goal: under 5x)\n", g.name,
                b * 1e3, a * 1e3, b / a);
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
  g_free(home);
  return 0;
}
