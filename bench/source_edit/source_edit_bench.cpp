// Typing in a large note edited whole as source (ctrl e), a key every 250 ms:
// the time from each key's arrival to the frame that shows it. The source is
// restyled 200 ms after each key, so a restyle that costs much holds up the
// next key. Beside it, the same keys with the restyle of before: every tag of
// the region taken off and the whole region styled afresh. Then the restyle
// alone, after one key, both ways. Needs a display:
//   GSK_RENDERER=cairo xvfb-run -a build/release/bench/bench_source_edit
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/render/live_style.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/editing/edit.hpp"
#include "bench/open/bench_window.hpp"

namespace {

constexpr gint64 KEY_INTERVAL_US = 250000;
constexpr int KEYS = 24;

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

// The restyle as it was: all tags off the region, then styled from scratch.
void restyle_afresh(vesk::WindowState& w) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view));
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_mark(buffer, &a, gtk_text_buffer_get_mark(buffer, vesk::EDIT_START_MARK));
  gtk_text_buffer_get_iter_at_mark(buffer, &b, gtk_text_buffer_get_mark(buffer, vesk::EDIT_END_MARK));
  char* raw = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  const std::string text(raw);
  g_free(raw);
  gtk_text_buffer_remove_all_tags(buffer, &a, &b);
  gtk_text_buffer_apply_tag(buffer, vesk::lookup_tag(*w.tags, "body"), &a, &b);
  gtk_text_buffer_apply_tag(buffer, vesk::lookup_tag(*w.tags, "edit"), &a, &b);
  const auto ctx = vesk::make_style_context(buffer, *w.tags, text, gtk_text_iter_get_offset(&a));
  const bool suppressed = std::exchange(w.suppress_changed, true);
  vesk::style_source(ctx);
  w.suppress_changed = suppressed;
}

struct Harness : vesk::bench::BenchWindow {
  Harness() : BenchWindow("dev.vesk.Bench.SourceEdit", true) {
    gtk_window_set_default_size(GTK_WINDOW(w->window), 1000, 1000);
  }

  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->view)); }

  // Runs the main loop until `until` (monotonic µs).
  static void run_until(gint64 until) {
    bool due = false;
    const gint64 wait = std::max<gint64>(0, until - g_get_monotonic_time());
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait / 1000),
                       +[](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &due,
                       nullptr);
    while (!due) g_main_context_iteration(nullptr, TRUE);
  }

  // Runs the main loop until it has nothing left to do (GTK measures a
  // large buffer's lines in idle time), at most `limit_us`.
  static void settle(gint64 limit_us) {
    const gint64 until = g_get_monotonic_time() + limit_us;
    while (g_get_monotonic_time() < until) {
      if (!g_main_context_pending(nullptr)) {
        run_until(g_get_monotonic_time() + 50000);
        if (!g_main_context_pending(nullptr)) return;
      }
      g_main_context_iteration(nullptr, FALSE);
    }
  }

  void open_for_edit(const std::string& name, const std::string& text) {
    if (w->edit) vesk::leave_editing(*w);
    vesk::open_document(*w, file(name, text), vesk::JumpTarget{});
    settle(30000000);
    vesk::edit_note_source(*w);
    // The caret inside the first paragraph, on screen.
    const auto at = static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.find("paragraph with"))));
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer(), &it, at + 2);
    gtk_text_buffer_place_cursor(buffer(), &it);
    settle(30000000);
  }

  // Types a key when it is due and answers the microseconds from then to the
  // frame painted after it.
  gint64 key_at(gint64 due, const char* letter, bool afresh) {
    run_until(due);
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(w->window));
    const gulong id =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    gtk_text_buffer_insert_interactive_at_cursor(buffer(), letter, 1, TRUE);
    if (afresh && w->doc.rehighlight_timer) {
      std::weak_ptr<vesk::WindowState> weak = w;
      w->doc.rehighlight_timer = vesk::Source(vesk::add_timeout(200, [weak] {
        if (auto win = weak.lock()) {
          win->doc.rehighlight_timer.ended();
          restyle_afresh(*win);
        }
        return false;
      }));
    }
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, id);
    return g_get_monotonic_time() - due;
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

// range(0): note size; range(1): 1 for the restyle of before.
void type_in_source(benchmark::State& state) {
  auto& h = harness();
  const bool afresh = state.range(1) != 0;
  state.SetLabel(afresh ? "before: whole region restyled" : "now: changed tags only");
  const auto size = static_cast<std::size_t>(state.range(0));
  h.open_for_edit((afresh ? "afresh-" : "changes-") + std::to_string(size) + ".md", note_text(size));
  std::vector<double> ms;
  gint64 due = g_get_monotonic_time() + KEY_INTERVAL_US;
  int i = 0;
  for (auto _ : state) {
    const gint64 took = h.key_at(due, (i++ % 5 == 4) ? " " : "x", afresh);
    ms.push_back(static_cast<double>(took) / 1000.0);
    state.SetIterationTime(static_cast<double>(took) / 1e6);
    due += KEY_INTERVAL_US;  // a key waits in the queue while the window is busy
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
  vesk::leave_editing(*h.w);
}
BENCHMARK(type_in_source)
    ->Args({1 << 20, 1})
    ->Args({1 << 20, 0})
    ->Iterations(KEYS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One restyle after a letter typed, timed alone.
void restyle_after_key(benchmark::State& state) {
  auto& h = harness();
  const bool afresh = state.range(1) != 0;
  state.SetLabel(afresh ? "before: whole region restyled" : "now: changed tags only");
  const auto size = static_cast<std::size_t>(state.range(0));
  h.open_for_edit((afresh ? "restyle-afresh-" : "restyle-changes-") + std::to_string(size) + ".md", note_text(size));
  for (auto _ : state) {
    gtk_text_buffer_insert_interactive_at_cursor(h.buffer(), "x", 1, TRUE);
    h.w->doc.rehighlight_timer.remove();
    const gint64 start = g_get_monotonic_time();
    if (afresh)
      restyle_afresh(*h.w);
    else
      vesk::restyle_edit_region(*h.w);
    state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
    Harness::settle(10000000);
  }
  vesk::leave_editing(*h.w);
}
BENCHMARK(restyle_after_key)
    ->Args({1 << 20, 1})
    ->Args({1 << 20, 0})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
