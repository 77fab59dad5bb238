// The window's own passes over a rendered document, on one crowded buffer
// line: marking unresolved wikilinks, hiding done tasks, patching a reload,
// colouring and re-colouring a code file of one long line, and the live
// styling of edited source. Each is timed alone, beside the same text without
// that pass where there is one. Needs a display, like the open benchmark.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/highlight/language.hpp"
#include "app/render/live_style.hpp"
#include "app/style/tag_runs.hpp"
#include "app/window/document/render_document.hpp"
#include "bench/open/bench_window.hpp"

namespace {

namespace fs = std::filesystem;

struct Window : vesk::bench::BenchWindow {
  // Never shown: laying out and painting a line of a megabyte is another cost.
  Window() : BenchWindow("dev.vesk.Bench.Crowded", false) { file("present.md", "here\n"); }

  // Renders `source` as a fresh document (no patch) and answers the seconds taken.
  double render(const std::string& source, vesk::DocumentKind kind, const fs::path& name) {
    w->doc.kind = kind;
    w->doc.source = source;
    w->doc.path = dir / name;
    w->last_rendered.reset();
    const gint64 start = g_get_monotonic_time();
    vesk::render_document(*w);
    const gint64 elapsed = g_get_monotonic_time() - start;
    settle();
    return static_cast<double>(elapsed) / 1e6;
  }

  // Lets idles run (the old buffers are released there), outside the timing.
  static void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

Window& window() {
  static Window w;
  return w;
}

std::string repeat(int count, std::string (*piece)(int)) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece(i);
  return out;
}

std::string crowded_links(int count) {
  return repeat(count, [](int i) { return "[[missing " + std::to_string(i) + "]] "; }) + "\n";
}

const vesk::DocumentKind NOTE{vesk::DocumentKind::Kind::Note, std::nullopt};

// Wikilinks to notes that don't exist, all on one line: with a vault they are
// marked unresolved after the render, without one they are left alone.
void unresolved_links(benchmark::State& state) {
  auto& win = window();
  const std::string note = crowded_links(static_cast<int>(state.range(0)));
  const bool with_vault = state.range(1) != 0;
  state.SetLabel(with_vault ? "vault: marked unresolved" : "no vault: unmarked");
  for (auto _ : state) {
    if (with_vault)
      setenv("VESK_VAULT", win.dir.c_str(), 1);
    else
      unsetenv("VESK_VAULT");
    state.SetIterationTime(win.render(note, NOTE, "links.md"));
  }
  unsetenv("VESK_VAULT");
}
BENCHMARK(unresolved_links)
    ->Args({15000, 0})
    ->Args({15000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Done tasks, shown and hidden.
void done_tasks(benchmark::State& state) {
  auto& win = window();
  const std::string note =
      repeat(static_cast<int>(state.range(0)), [](int i) { return "- [x] done " + std::to_string(i) + "\n"; });
  win.w->doc.hide_done = state.range(1) != 0;
  state.SetLabel(win.w->doc.hide_done ? "hidden" : "shown");
  for (auto _ : state) state.SetIterationTime(win.render(note, NOTE, "tasks.md"));
  win.w->doc.hide_done = false;
}
BENCHMARK(done_tasks)->Args({20000, 0})->Args({20000, 1})->UseManualTime()->Unit(benchmark::kMillisecond);

// Rendering the same note again patches the view's buffer. Either the crowded
// line itself changes, or only the line after it; beside a render without
// the patch.
void patch_reload(benchmark::State& state) {
  auto& win = window();
  const int count = static_cast<int>(state.range(0));
  const bool crowded_changes = state.range(1) == 1;
  const bool patch = state.range(1) != 2;
  state.SetLabel(!patch ? "no patch: a new buffer" : crowded_changes ? "the crowded line changes" : "the line after it changes");
  const std::string crowded = repeat(count, [](int) { return std::string("`c` "); });
  const std::string a = crowded + "\n\nend a\n";
  const std::string b = crowded_changes ? crowded + "x\n\nend a\n" : crowded + "\n\nend b\n";
  win.render(a, NOTE, "patch.md");
  bool flip = false;
  for (auto _ : state) {
    win.w->doc.source = (flip = !flip) ? b : a;
    if (!patch) win.w->last_rendered.reset();
    const gint64 start = g_get_monotonic_time();
    vesk::render_document(*win.w);
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    Window::settle();
  }
}
BENCHMARK(patch_reload)
    ->Args({4000, 2})
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->Args({8000, 2})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Args({16000, 2})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Minified JSON: one line of `bytes` bytes.
std::string minified_json(std::size_t bytes) {
  std::string out = "[";
  for (int i = 0; out.size() < bytes; ++i)
    out += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\",\"ok\":true},";
  out.back() = ']';
  return out + "\n";
}

const vesk::DocumentKind JSON{vesk::DocumentKind::Kind::Code, "json"};

void code_one_line(benchmark::State& state) {
  auto& win = window();
  const std::string code = minified_json(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(win.render(code, JSON, "min.json"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(code_one_line)->Arg(128 << 10)->Arg(256 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Re-colouring the code file in the view after a letter typed in its middle.
void recolour_one_line(benchmark::State& state) {
  auto& win = window();
  const std::string code = minified_json(static_cast<std::size_t>(state.range(0)));
  win.render(code, JSON, "min.json");
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(win.w->view));
  const auto middle = static_cast<int>(code.find("item ", code.size() / 2) + 5);
  for (auto _ : state) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, middle);
    win.w->suppress_changed = true;
    gtk_text_buffer_insert(buffer, &at, "x", 1);
    win.w->suppress_changed = false;
    const gint64 start = g_get_monotonic_time();
    vesk::highlight_code_file(*win.w);
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    Window::settle();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(recolour_one_line)->Arg(128 << 10)->Arg(256 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The live styling of Markdown source with one crowded line: code spans and
// wikilinks, each of which gets its own faint marks.
void live_style_one_line(benchmark::State& state) {
  auto& win = window();
  const std::string text =
      repeat(static_cast<int>(state.range(0)), [](int i) { return "`c` [[n" + std::to_string(i) + "]] "; }) + "\n";
  for (auto _ : state) {
    GtkTextBuffer* buffer = gtk_text_buffer_new(win.w->tag_table);
    gtk_text_buffer_set_enable_undo(buffer, FALSE);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<int>(text.size()));
    const gint64 start = g_get_monotonic_time();
    vesk::style_source(vesk::make_style_context(buffer, *win.w->tags, text, 0));
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    vesk::release_buffer(buffer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(live_style_one_line)->Arg(1000)->Arg(2000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
