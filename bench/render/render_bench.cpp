// Rendering time of generated notes next to the parse time of the same text,
// so that the renderer's own cost and its growth with size show.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <string>

#include "app/render/render.hpp"
#include "app/tags.hpp"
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

void BM_Render(benchmark::State& state) {
  const std::string note = make_note(static_cast<size_t>(state.range(0)));
  Fixture f;
  for (auto _ : state) {
    state.PauseTiming();
    GtkTextBuffer* buffer = gtk_text_buffer_new(f.table);
    state.ResumeTiming();
    vesk::RenderedDoc doc = vesk::render_markdown(buffer, *f.tags, note);
    benchmark::DoNotOptimize(doc.blocks.data());
    state.PauseTiming();
    g_object_unref(buffer);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * note.size()));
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

BENCHMARK(BM_Render)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
