// Parse throughput of the Markdown parser on a ~1 MB mixed corpus, side by
// side with md4c and cmark-gfm (each with tables, strikethrough and task lists).
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <md4c.h>

#include <fstream>
#include <sstream>
#include <string>

#include "markdown/parser.hpp"

namespace {

// Notes as they are written in a vault: front matter, headings, lists, tasks,
// tables, code, quotes, links and wikilinks, footnotes.
const char* const NOTE = R"(---
title: Weekly review
tags: [work, review]
---
# Weekly review

Short *summary* of the week with a [[Project Atlas|project]] link, some **bold
text**, `inline code` and a [web link](https://example.org/path?q=1 "Title").
Footnotes work too.[^1]

## Tasks

- [x] Ship the parser
- [ ] Write the renderer
  - [ ] tables
  - [x] code blocks
1. first
2. second with ~~strike~~ and ==highlight==

> [!note] A callout
> with two lines and a #tag

| Name | Count | Notes |
|:-----|------:|:-----:|
| apples | 3 | *fresh* |
| pears | 12 | [[Fruit]] |

```cpp
int main() { return 0; }
```

    indented code

---

[^1]: The footnote text, with a [reference link][ref].

[ref]: https://example.org/ref
)";

// The static local is filled by the first call and then shared by reference, so the three
// benchmarks parse the same bytes. They call this ahead of their timing loops, which keeps the
// file read and the string building out of the figures.
const std::string& corpus() {
  static const std::string text = [] {
    std::ifstream in(std::string(VESK_SOURCE_DIR) + "/deps/node_modules/commonmark-spec/spec.txt");
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string commonmark = ss.str();
    std::string note = NOTE;
    // The search starts at 4 to step over the opening "---\n" at bytes 0 to 3, finds the closing
    // one, and the + 4 skips that too, so body begins at "# Weekly review".
    std::string body = note.substr(note.find("---\n", 4) + 4);  // front matter only at byte 0
    std::string out = note;
    // Size is tested once a round, so the text ends up past 1000000 bytes by less than one round.
    // If the spec can't be read, commonmark is empty and body alone still brings the loop to its
    // end.
    while (out.size() < 1000000) {
      out += commonmark.substr(0, 100000);
      for (int i = 0; i < 80; ++i) out += body;
    }
    return out;
  }();
  return text;
}

void Vesk(benchmark::State& state) {
  const std::string& text = corpus();
  for (auto _ : state) {
    // The parser is used up by reading its events, so each iteration builds a new one and its
    // construction is timed. Summing range.end makes every event count towards n; the sum is no
    // event count and can't be compared with Md4c's.
    md::Parser parser(text);
    std::size_t n = 0;
    while (auto e = parser.next()) n += e->range.end;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// u is the &n given to md_parse. Returning 0 matters, as any other value makes md4c stop parsing.
// A bold "text" adds 1 on entry, 4 for its bytes and 1 on leaving: 6.
int md4c_block(MD_BLOCKTYPE, void*, void* u) { ++*static_cast<std::size_t*>(u); return 0; }
int md4c_span(MD_SPANTYPE, void*, void* u) { ++*static_cast<std::size_t*>(u); return 0; }
int md4c_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE size, void* u) {
  *static_cast<std::size_t*>(u) += size;
  return 0;
}

void Md4c(benchmark::State& state) {
  const std::string& text = corpus();
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_WIKILINKS;
  parser.enter_block = md4c_block;
  parser.leave_block = md4c_block;
  parser.enter_span = md4c_span;
  parser.leave_span = md4c_span;
  parser.text = md4c_text;
  for (auto _ : state) {
    std::size_t n = 0;
    md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &n);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void CmarkGfm(benchmark::State& state) {
  const std::string& text = corpus();
  // Must come before the lookups by name below, which find only registered extensions.
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
    for (const char* name : {"table", "strikethrough", "tasklist"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, text.data(), text.size());
    // The caller owns the returned tree apart from the parser, so both are freed. This happens
    // inside the loop, so building and freeing the tree are part of the time.
    cmark_node* doc = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(Vesk)->Unit(benchmark::kMillisecond);
BENCHMARK(Md4c)->Unit(benchmark::kMillisecond);
BENCHMARK(CmarkGfm)->Unit(benchmark::kMillisecond);
