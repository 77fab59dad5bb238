// Find in note on a shown window: from the query to the painted frame and
// until the main loop is idle again (the view lays out the lines the marks
// touched, those off screen too). A paragraph of N wikilinks, crowded onto
// few buffer lines, beside the same links one to a paragraph.
// Needs a display: run under xvfb-run with GSK_RENDERER=cairo.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "app/window/document/document.hpp"
#include "app/window/reading/find.hpp"
#include "bench/open/bench_window.hpp"

namespace {

namespace fs = std::filesystem;

struct Harness : vesk::bench::BenchWindow {
  Harness() : BenchWindow("dev.vesk.Bench.Find", true) {}

  static void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  void open(const fs::path& path) {
    vesk::open_document(*w, path, vesk::JumpTarget{});
    paint();
    settle();
  }

  // Runs the main loop until the next frame is painted.
  void paint() {
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(w->window));
    const gulong id =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(w->window));
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, id);
  }

  // Seconds from the query to the painted frame, and to the idle main loop.
  std::pair<double, double> find(const char* query) {
    const gint64 start = g_get_monotonic_time();
    vesk::find_in_note(*w, query);
    paint();
    const gint64 painted = g_get_monotonic_time();
    settle();
    const gint64 idle = g_get_monotonic_time();
    return {static_cast<double>(painted - start) / 1e6, static_cast<double>(idle - start) / 1e6};
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

std::string links(int count, bool crowded) {
  std::string out = "# Links\n\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += "[[w" + n + "]] plain" + n + (crowded ? " " : "\n\n");
  }
  return out + "\n\nend\n";
}

// Typing "w": a match in every link. Timed to the idle loop, with the time to
// the first frame as a counter.
void find_in_links(benchmark::State& state) {
  auto& h = harness();
  const int count = static_cast<int>(state.range(0));
  const bool crowded = state.range(1) != 0;
  state.SetLabel(crowded ? "one paragraph" : "a paragraph each");
  const std::string name = "links" + std::to_string(count) + (crowded ? "c" : "s") + ".md";
  h.open(h.file(name, links(count, crowded)));
  double frame = 0;
  for (auto _ : state) {
    h.find("");
    const auto [painted, idle] = h.find("w");
    frame += painted;
    state.SetIterationTime(idle);
  }
  state.counters["frame_ms"] = benchmark::Counter(frame * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["matches"] = static_cast<double>(h.w->doc.find_matches.size());
}
BENCHMARK(find_in_links)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

std::string ordinary_note(std::size_t bytes) {
  const std::string chunk =
      "## Section\n\nA paragraph with **strong** and *emphasis*, a [[Wiki link]] and `code`, then\n"
      "some more words to read on the second line of it.\n\n- [ ] a task\n- [x] a done task\n\n";
  std::string out;
  while (out.size() < bytes) out += chunk;
  return out + "a rare zq word\n";
}

// Finds a rare word or a letter everywhere (range 1) in the note `name` of
// `text`: the time until the window is idle, and its first frame.
void find_in(benchmark::State& state, const std::string& name, const std::string& text) {
  auto& h = harness();
  const char* query = state.range(1) != 0 ? "zq" : "e";
  state.SetLabel(state.range(1) != 0 ? "a rare word" : "a letter everywhere");
  h.open(h.file(name, text));
  double frame = 0;
  for (auto _ : state) {
    h.find("");
    const auto [painted, idle] = h.find(query);
    frame += painted;
    state.SetIterationTime(idle);
  }
  state.counters["frame_ms"] = benchmark::Counter(frame * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["matches"] = static_cast<double>(h.w->doc.find_matches.size());
}

void find_in_note_of_size(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  find_in(state, "note" + std::to_string(size) + ".md", ordinary_note(size));
}
BENCHMARK(find_in_note_of_size)
    ->Args({100 << 10, 0})
    ->Args({100 << 10, 1})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A note of wide tables whose cells wrap: each row is read a cell at a time.
std::string tables_note(std::size_t bytes) {
  const std::string table =
      "| Option | Description | Rule | Notes |\n|---|---|---|---|\n"
      "| `cwd` | Deprecated: the folder the tool was started in, used to resolve relative paths. Use "
      "Store#configDir instead. | [rules/no-name-in-command-name](docs/x.md) | Kept for older callers |\n"
      "| `stores` | Where the stores of every named configuration are kept, one file for each | line one<br>"
      "line two | None |\n\nA paragraph between the tables.\n\n";
  std::string out;
  while (out.size() < bytes) out += table;
  return out + "a rare zq word\n";
}

void find_in_tables(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  find_in(state, "tables" + std::to_string(size) + ".md", tables_note(size));
}
BENCHMARK(find_in_tables)
    ->Args({100 << 10, 0})
    ->Args({100 << 10, 1})
    ->Args({1 << 20, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
