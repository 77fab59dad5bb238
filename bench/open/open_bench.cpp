// From open_document to the first painted frame, for notes and a code file of
// growing size, and for notes and files of one long line. Needs a display:
// run under xvfb-run with GSK_RENDERER=cairo.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/window/document/document.hpp"
#include "bench/open/bench_window.hpp"

namespace {

namespace fs = std::filesystem;

std::string note_text(std::size_t bytes) {
  const std::string chunk =
      "## Section\n\nA paragraph with **strong** and *emphasis*, a [[Wiki link]] and `code`.\n\n"
      "- [ ] a task\n- [x] a done task\n  - nested item\n\n"
      "> [!note] Callout\n> body text\n\n```python\ndef f(x):\n    return x * 2\n```\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  std::string out;
  while (out.size() < bytes) out += chunk;
  return out;
}

std::string code_text(std::size_t bytes) {
  const std::string chunk = "def handler(event, context):\n    value = event.get('key', 42)\n    return {'ok': value}\n\n";
  std::string out;
  while (out.size() < bytes) out += chunk;
  return out;
}

struct Harness : vesk::bench::BenchWindow {
  Harness() : BenchWindow("dev.vesk.Bench.Open", true) {}

  // Opens the file and runs the main loop until the next frame is painted.
  double open_and_paint(const fs::path& path) {
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(w->window));
    const gint64 start = g_get_monotonic_time();
    vesk::open_document(*w, path, vesk::JumpTarget{});
    const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(w->window));
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, id);
    return static_cast<double>(g_get_monotonic_time() - start) / 1e6;
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

void open_note(benchmark::State& state) {
  auto& h = harness();
  // Two files, so that each open swaps documents instead of patching; named
  // by size, so that the first open of a size never finds the last note of
  // the size before still in the view (same path: patched, not swapped).
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string n = std::to_string(size);
  const fs::path a = h.file("a" + n + ".md", note_text(size)), b = h.file("b" + n + ".md", note_text(size) + "\n");
  bool flip = false;
  for (auto _ : state) state.SetIterationTime(h.open_and_paint((flip = !flip) ? a : b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(open_note)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

void open_code(benchmark::State& state) {
  auto& h = harness();
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string n = std::to_string(size);
  const fs::path a = h.file("a" + n + ".py", code_text(size)), b = h.file("b" + n + ".py", code_text(size) + "\n");
  bool flip = false;
  for (auto _ : state) state.SetIterationTime(h.open_and_paint((flip = !flip) ? a : b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(open_code)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// One long line, which Pango lays out whole before the first frame: a
// paragraph of `count` wikilinks, and a minified JSON file of `count` objects.
std::string crowded_note(std::size_t count) {
  std::string out = "# Index\n\n";
  for (std::size_t i = 0; i < count; ++i) out += "[[note " + std::to_string(i) + "]] ";
  return out + "\n";
}

std::string minified_json(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    out += (i ? "," : "") + std::string("{\"id\":") + n + ",\"name\":\"item " + n + "\",\"ok\":true,\"v\":[1,2,3]}";
  }
  return out + "]\n";
}

void open_one_line(benchmark::State& state, const char* ext, std::string (*make)(std::size_t)) {
  auto& h = harness();
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string n = std::to_string(count) + ext;
  const std::string text = make(count);
  const fs::path a = h.file("line-a" + n, text), b = h.file("line-b" + n, text + "\n");
  bool flip = false;
  for (auto _ : state) state.SetIterationTime(h.open_and_paint((flip = !flip) ? a : b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void open_crowded_note(benchmark::State& state) { open_one_line(state, ".md", crowded_note); }
BENCHMARK(open_crowded_note)->Arg(2000)->Arg(8000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);

void open_minified_json(benchmark::State& state) { open_one_line(state, ".json", minified_json); }
BENCHMARK(open_minified_json)->Arg(800)->Arg(2500)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
