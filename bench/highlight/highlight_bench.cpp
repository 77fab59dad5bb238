// highlight_code throughput on generated sources of 10 KB, 100 KB and 1 MB:
// the first call on a thread (which compiles the language's query) and later
// calls (which reuse it).
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "app/highlight/highlight.hpp"

namespace vesk {
namespace {

// The index goes into the doc comment, the function name and a literal, so no two units are the
// same text. It also sets the length: unit 10 is three bytes longer than unit 9.
std::string rust_unit(int i) {
  std::string n = std::to_string(i);
  return "/// Adds the digits of `b` to item " + n + ".\n"
         "pub fn add_" + n + "(a: u32, b: &str) -> Result<u32, String> {\n"
         "    let mut total = a + " + n + ";\n"
         "    for c in b.chars() {\n"
         "        if c.is_ascii_digit() { total += c as u32; }\n"
         "    }\n"
         "    println!(\"{} {}\", total, \"done\\n\");\n"
         "    Ok(total)\n"
         "}\n\n";
}

// The arrow function, template string and regex literal give the highlighter nested and
// context-dependent tokens to work on.
std::string javascript_unit(int i) {
  std::string n = std::to_string(i);
  return "// Item " + n + "\n"
         "export function item_" + n + "(list, cb) {\n"
         "  const value = list.map((x) => x * " + n + ").filter(Boolean);\n"
         "  if (value.length > 3) { console.log(`count ${value.length}`); }\n"
         "  return cb(value, \"text\", /re+/g);\n"
         "}\n\n";
}

// The index doubles as the default of `factor`, which keeps the definition valid for every i.
std::string python_unit(int i) {
  std::string n = std::to_string(i);
  return "# Item " + n + "\n"
         "def item_" + n + "(items, factor=" + n + "):\n"
         "    \"\"\"Sum the lengths of the items.\"\"\"\n"
         "    total = sum(len(x) for x in items if x)\n"
         "    print(f\"total {total}\", factor * 2.5)\n"
         "    return [i for i in range(total)]\n\n";
}

// Whole units up to `size` bytes.
std::string generate(std::string (*unit)(int), size_t size) {
  std::string text;
  // Has no end condition of its own; the return below ends it.
  for (int i = 0;; ++i) {
    std::string next = unit(i);
    // Tested before appending, so the text can't pass `size`: with 10,100 bytes held, a 200-byte
    // unit and a limit of 10,240, it returns the 10,100. A limit below the first unit's length
    // gives an empty text.
    if (text.size() + next.size() > size) return text;
    text += next;
  }
}

void later_calls(benchmark::State& state, const char* language, std::string (*unit)(int)) {
  std::string text = generate(unit, static_cast<size_t>(state.range(0)));
  benchmark::DoNotOptimize(highlight_code(language, text));  // builds the configuration
  for (auto _ : state) benchmark::DoNotOptimize(highlight_code(language, text));
  // Counts the real length, since generate usually stops a little short of the requested size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Configurations are cached per thread, so a new thread makes a first call.
void first_call(benchmark::State& state, const char* language, std::string (*unit)(int)) {
  std::string text = generate(unit, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The join keeps `text` alive for the thread's reference and puts the whole call inside the
    // timed iteration, along with starting and ending the thread.
    std::thread([&] { benchmark::DoNotOptimize(highlight_code(language, text)); }).join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The initializer runs for its side effect, registering 3 languages x 2 kinds x 3 sizes = 18 cases
// during static initialization.
const bool registered = [] {
  // The cases run after these loops are over, so they're handed only string literals and function
  // pointers, which outlive them.
  struct Language {
    const char* name;
    std::string (*unit)(int);
  };
  for (Language l : {Language{"rust", rust_unit}, Language{"javascript", javascript_unit},
                     Language{"python", python_unit}}) {
    using Bench = void (*)(benchmark::State&, const char*, std::string (*)(int));
    for (auto [kind, fn] : {std::pair<const char*, Bench>{"later", later_calls},
                            std::pair<const char*, Bench>{"first", first_call}}) {
      std::string name = std::string("highlight_code/") + l.name + "/" + kind;
      // Wall time: a first call runs on its own thread.
      benchmark::RegisterBenchmark(name.c_str(), fn, l.name, l.unit)
          ->Arg(10 << 10)
          ->Arg(100 << 10)
          ->Arg(1 << 20)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace vesk
