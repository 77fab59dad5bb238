// Rendering time of generated notes next to the parse time of the same text,
// so that the renderer's own cost and its growth with size show; and notes
// dense with styled pieces on one line, whose time per byte is printed at the
// end beside an ordinary note's (the goal: at most 2x).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/render/render.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"
#include "markdown/parser.hpp"

namespace {

// Prose, nested lists with tasks, tables, code and a callout, repeated to `size` bytes.
std::string make_note(size_t size) {
  std::string note = "---\ntitle: Bench\ntags: [a, b]\n---\n# Heading\n\n";
  for (int i = 0; note.size() < size; ++i) {
    std::string n = std::to_string(i);
    note += "## Section " + n + "\n\n";
    note += "Some prose with **bold**, *emphasis*, `code`, a [[Wiki link|label]], a [link](https://x.org/" + n +
            ") and a #tag, long enough that it wraps across a few lines of the reading column.\n"
            "A second line with ==highlighted text== and a footnote reference.\n\n";
    note += "- item one " + n + "\n- [ ] a task\n  - nested item\n  - [x] done task\n- item three\n\n";
    note += "| Name | Value | Note |\n|---|--:|---|\n| alpha | 1 | **x** |\n| beta " + n +
            " | 22 | [[Link]] |\n\n";
    note += "```python\ndef f(x):\n    return x * 2  # comment\n```\n\n";
    note += "> [!note] A callout\n> With a body line.\n\n";
  }
  return note;
}

// Notes whose styled pieces crowd one buffer line, and one that spreads the
// same kind of pieces over many lines.
struct Dense {
  const char* name;
  std::string (*make)();
};

std::string repeat(int count, std::string (*piece)(int)) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece(i);
  return out + "\n";
}

const Dense DENSE[] = {
    {"code spans x8000", [] { return repeat(8000, [](int) { return std::string("`c` "); }); }},
    {"wikilinks x16000", [] { return repeat(16000, [](int i) { return "[[note " + std::to_string(i) + "]] "; }); }},
    {"hard-wrapped x8000",
     [] {
       // Every line but the last is long, so the paragraph flows as one line.
       return repeat(8000, [](int i) {
         return "a line of a hard-wrapped paragraph that holds [[note " + std::to_string(i) + "]] and more\n";
       });
     }},
    {"wikilinks x30000", [] { return repeat(30000, [](int i) { return "[[note " + std::to_string(i) + "]] "; }); }},
    {"media and embeds x10000",
     [] { return repeat(10000, [](int i) { return "![a](b" + std::to_string(i) + ".png) ![[n" + std::to_string(i) + "]] "; }); }},
    {"tags one per line x16000", [] { return repeat(16000, [](int) { return std::string("#t\n"); }); }},
};

struct Fixture {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  std::shared_ptr<vesk::TagSet> tags = vesk::build_tag_set(table);
  Fixture() {
    tags->pango_context =
        vesk::Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  }
  ~Fixture() {
    tags.reset();
    g_object_unref(table);
  }
};

// Nanoseconds per byte of every render, by input name.
std::map<std::string, std::vector<double>> per_byte;
std::map<std::string, std::size_t> sizes;
// Source anchors a rendering keeps for clicks, by input name.
std::map<std::string, std::size_t> anchors;

void render_loop(benchmark::State& state, const std::string& name, const std::string& note) {
  Fixture f;
  sizes[name] = note.size();
  for (auto _ : state) {
    GtkTextBuffer* buffer = gtk_text_buffer_new(f.table);
    gtk_text_buffer_set_enable_undo(buffer, FALSE);  // as a window's buffers
    const gint64 start = g_get_monotonic_time();
    vesk::RenderedDoc doc = vesk::render_markdown(buffer, *f.tags, note);
    const gint64 elapsed = g_get_monotonic_time() - start;
    benchmark::DoNotOptimize(doc.blocks.data());
    anchors[name] = doc.anchors.size();
    vesk::release_buffer(buffer);
    state.SetIterationTime(static_cast<double>(elapsed) / 1e6);
    per_byte[name].push_back(static_cast<double>(elapsed) * 1000.0 / static_cast<double>(note.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * note.size()));
}

void BM_Render(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  render_loop(state, "ordinary " + std::to_string(size >> 10) + " KB", make_note(size));
}

void BM_Dense(benchmark::State& state) {
  const Dense& d = DENSE[state.range(0)];
  state.SetLabel(d.name);
  render_loop(state, d.name, d.make());
}

void BM_Parse(benchmark::State& state) {
  const std::string note = make_note(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    md::Parser parser(note);
    size_t events = 0;
    while (parser.next()) ++events;
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * note.size()));
}

BENCHMARK(BM_Render)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense)->DenseRange(0, std::size(DENSE) - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ordinary note of 100 KB is the yardstick; the largest one run when it wasn't.
  std::string base = "ordinary 100 KB";
  if (!per_byte.count(base))
    for (const auto& [name, v] : per_byte)
      if (name.starts_with("ordinary")) base = name;
  if (!per_byte.count(base)) return 0;
  const double yardstick = median(per_byte[base]);
  std::printf("\nrender time per byte, median, against the %s note (goal: at most 2x), and the source\n"
              "anchors kept for clicks\n", base.c_str());
  for (const auto& [name, v] : per_byte) {
    const double ns = median(v);
    std::printf("  %-26s %8zu bytes %9.2f ms %7.1f ns/byte %6.2fx %8zu anchors %6zu KB\n", name.c_str(), sizes[name],
                ns * static_cast<double>(sizes[name]) / 1e6, ns, ns / yardstick, anchors[name],
                anchors[name] * sizeof(vesk::SourceAnchor) / 1024);
  }
  return 0;
}
