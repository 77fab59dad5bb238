// Peak memory of a long note opened into a shown window, until the window is
// at rest and GTK has laid out every line, beside the same text in GTK's own
// buffer under one tag and nothing of ours (what GTK alone costs), in the
// same run: 4 MiB of "y" lines (what `yes | head -c 4M | vesk -` sends), 4 MiB
// of prose, and 64 MiB of "y" lines (the most a capture holds), of which the
// window shows what fits. Bytes per line: GTK's is its buffer's peak over the
// lines; ours is the rest.
//
// Each case runs in a process of its own (this program again, told the case
// by VESK_MEMORY_CASE), whose peak resident size above its size once GTK and
// the window are up is the figure. Needs a display: run under xvfb-run with
// GSK_RENDERER=cairo.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/diagnostics/at_rest.hpp"
#include "app/style/tags.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/memory_fit.hpp"
#include "app/window/document/render_document.hpp"
#include "bench/open/bench_window.hpp"

namespace {

std::string y_lines(std::size_t bytes) {
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes) out += "y\n";
  return out;
}

std::string prose(std::size_t bytes) {
  const std::string sentence[] = {
      "The meeting moved to Thursday, after the report on the spring figures had come in. ",
      "Everyone agreed that the old process was slow, though nobody could say quite why. ",
      "We will try the shorter form for a month and then look at what it changed. ",
      "Notes from the last two weeks are in the shared folder, under the project's name. ",
  };
  std::string out;
  out.reserve(bytes + 512);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += sentence[i % 4];
    if (i % 6 == 5) out += "\n\n";
  }
  return out + "\n";
}

struct Case {
  const char* name;
  std::string (*make)(std::size_t);
  std::size_t bytes;
  bool gtk_only;
  std::uint64_t available = 0;  // what the machine says it has; 0: what it has
};

const Case CASES[] = {
    {"y lines, 4 MiB, GTK's buffer alone", y_lines, 4u << 20, true},
    {"y lines, 4 MiB, opened", y_lines, 4u << 20, false},
    {"prose, 4 MiB, GTK's buffer alone", prose, 4u << 20, true},
    {"prose, 4 MiB, opened", prose, 4u << 20, false},
    // A machine with 4 GiB available, the same on every run: the case shows
    // what the guard lets in, and what that costs.
    {"y lines, 64 MiB, opened, 4 GiB available", y_lines, 64u << 20, false, 4ull << 30},
};

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}

// Runs the main loop until the window is at rest and GTK has nothing left to
// do (its layout of every line is done in idle callbacks).
void settle(vesk::WindowState& w) {
  for (;;) {
    while (!vesk::window_at_rest(w)) g_main_context_iteration(nullptr, TRUE);
    bool more = false;
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) more = true;
    if (!more && vesk::window_at_rest(w)) return;
  }
}

std::size_t count_lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The child: one case, its figures on standard output, then gone.
[[noreturn]] void run_case(const Case& c) {
  vesk::bench::BenchWindow win("dev.vesk.Bench.Memory", true);
  if (c.available) vesk::set_available_memory([&c] { return std::optional<std::uint64_t>(c.available); });
  const std::string text = c.make(c.bytes);
  const auto path = win.file("note.md", text);
  settle(*win.w);
  const long base = status_kb("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again here
  if (c.gtk_only) {
    GtkTextBuffer* buffer = gtk_text_buffer_new(win.w->tag_table);
    GtkTextIter a, b;
    gtk_text_buffer_get_end_iter(buffer, &a);
    gtk_text_buffer_insert(buffer, &a, text.data(), static_cast<int>(text.size()));
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    gtk_text_buffer_apply_tag(buffer, vesk::lookup_tag(*win.w->tags, "body"), &a, &b);
    gtk_text_view_set_buffer(GTK_TEXT_VIEW(win.w->view), buffer);
    g_object_unref(buffer);
  } else {
    vesk::open_document(*win.w, path, vesk::JumpTarget{});
  }
  settle(*win.w);
  const long peak = status_kb("VmHWM") - base;
  // The lines of the text shown: all of them, or those that fitted.
  const std::size_t shown = c.gtk_only ? count_lines(text) : count_lines(win.w->doc.source);
  std::printf("%ld %zu %zu %s\n", peak, count_lines(text), shown, gtk_label_get_text(win.w->mode_label));
  std::fflush(stdout);
  _exit(0);
}

// Before main: a child runs its case and never reaches the benchmarks.
const bool child = [] {
  const char* which = std::getenv("VESK_MEMORY_CASE");
  if (which) run_case(CASES[std::atoi(which)]);
  return false;
}();

void peak_memory(benchmark::State& state) {
  const auto index = state.range(0);
  const Case& c = CASES[index];
  state.SetLabel(c.name);
  for (auto _ : state) {
    const std::string command = "VESK_MEMORY_CASE=" + std::to_string(index) + " /proc/" + std::to_string(getpid()) + "/exe";
    FILE* out = popen(command.c_str(), "r");
    long peak_kb = 0;
    unsigned long lines = 0;
    unsigned long shown = 0;
    char status[512] = "";
    const bool read = out && std::fscanf(out, "%ld %lu %lu %511[^\n]", &peak_kb, &lines, &shown, status) >= 3;
    if (out) pclose(out);
    if (!read) {
      state.SkipWithError("the case's process gave no figures");
      break;
    }
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
    state.counters["bytes_per_line"] = static_cast<double>(peak_kb) * 1024 / static_cast<double>(shown);
    state.counters["times_input"] = static_cast<double>(peak_kb) * 1024 / static_cast<double>(c.bytes);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_shown"] = static_cast<double>(shown);
    std::fprintf(stderr, "%s: peak %.0f MB, %.0f bytes a line shown, %lu of %lu lines shown; status \"%s\"\n",
                 c.name, static_cast<double>(peak_kb) / 1024,
                 static_cast<double>(peak_kb) * 1024 / static_cast<double>(shown), shown, lines, status);
  }
}
BENCHMARK(peak_memory)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
