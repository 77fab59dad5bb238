#include "app/highlight/highlight.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/highlight/grammars.hpp"
#include "app/highlight/line_highlight.hpp"
#include "app/highlight/ts_highlight.hpp"

namespace vesk {

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "vesk: %s\n", what);
  std::abort();
}

// Configurations are built on first use and kept for the life of the
// process, shared by every thread: a configuration is never changed once
// built, and tree-sitter queries and compiled regular expressions may be read
// from several threads at once. A name that failed stays null and is not
// tried again.
struct ConfigCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<const HighlightConfig>> by_name;
  size_t built = 0;
};

ConfigCache& config_cache() {
  static ConfigCache cache;
  return cache;
}

// Built under the lock: two threads meeting a new language at once build it
// once (a build takes a few milliseconds, once per language).
const HighlightConfig* config_for(std::string_view language) {
  ConfigCache& cache = config_cache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  std::string key(language);
  if (auto it = cache.by_name.find(key); it != cache.by_name.end()) return it->second.get();
  ++cache.built;
  std::unique_ptr<const HighlightConfig> config;
  if (const GrammarEntry* grammar = find_grammar(language))
    config = build_highlight_config(grammar->language(), grammar->locals_query,
                                    grammar->highlights_query);
  return cache.by_name.emplace(std::move(key), std::move(config)).first->second.get();
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Byte offsets to character offsets, walking forward from the last answer.
class CharCounter {
 public:
  explicit CharCounter(std::string_view text) : text_(text), ascii_(is_ascii(text)) {}

  int chars_before(uint64_t byte) {
    if (byte > text_.size()) fail("highlight span beyond its text");
    if (ascii_) return static_cast<int>(byte);
    if (byte < text_.size() && (static_cast<unsigned char>(text_[byte]) & 0xC0) == 0x80)
      fail("highlight span inside a UTF-8 character");
    // Spans nest, so the next start may lie before the last end: step back
    // rather than count again from the start.
    for (; byte_ > byte; --byte_)
      if ((static_cast<unsigned char>(text_[byte_ - 1]) & 0xC0) != 0x80) --chars_;
    for (; byte_ < byte; ++byte_)
      if ((static_cast<unsigned char>(text_[byte_]) & 0xC0) != 0x80) ++chars_;
    return static_cast<int>(chars_);
  }

 private:
  std::string_view text_;
  bool ascii_;
  uint64_t byte_ = 0;
  uint64_t chars_ = 0;
};

}  // namespace

uint64_t highlight_index(std::string_view name) {
  for (size_t i = 0; i < HIGHLIGHT_NAMES.size(); ++i)
    if (HIGHLIGHT_NAMES[i] == name) return i;
  fail("known highlight name");
}

size_t highlight_configs_built() {
  ConfigCache& cache = config_cache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.built;
}

std::vector<HighlightSpan> highlight_code(std::string_view language, std::string_view text) {
  std::vector<HighlightSpan> spans;
  if (language == "conf") {
    highlight_conf(text, spans);
  } else if (language == "diff") {
    highlight_diff(text, spans);
  } else if (language == "markdown") {
    highlight_markdown(text, spans);
  } else if (const HighlightConfig* config = config_for(language)) {
    highlight_with_config(*config, text, spans);
  }
  return spans;
}

std::vector<TagRun> highlight_runs(const TagSet& tags, int base, std::string_view text,
                                   const std::vector<HighlightSpan>& spans) {
  std::array<GtkTextTag*, HIGHLIGHT_NAMES.size()> tag_of{};
  CharCounter counter(text);
  std::vector<TagRun> runs;
  runs.reserve(spans.size());
  for (const HighlightSpan& span : spans) {
    if (span.highlight >= HIGHLIGHT_NAMES.size()) fail("highlight index out of range");
    GtkTextTag*& tag = tag_of[span.highlight];
    if (!tag) tag = lookup_tag(tags, "syn:" + std::string(HIGHLIGHT_NAMES[span.highlight]));
    const int start = base + counter.chars_before(span.start);
    runs.push_back({tag, start, base + counter.chars_before(span.end)});
  }
  limit_runs_per_line(runs, text, base);
  return runs;
}

void apply_highlight_spans(GtkTextBuffer* buffer, const TagSet& tags, int base,
                           std::string_view text, const std::vector<HighlightSpan>& spans) {
  for (const TagRun& run : highlight_runs(tags, base, text, spans)) {
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, run.start);
    gtk_text_buffer_get_iter_at_offset(buffer, &end, run.end);
    gtk_text_buffer_apply_tag(buffer, run.tag, &start, &end);
  }
}

}  // namespace vesk
