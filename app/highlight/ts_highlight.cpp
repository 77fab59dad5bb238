/*
 * Compiles a grammar's queries into a HighlightConfig and runs that over text to get flat
 * highlight spans. build_highlight_config joins the locals and highlights queries, reads each
 * pattern's predicates and maps capture ids to highlights. highlight_with_config parses the text
 * and lets Highlighter pull captures from CaptureStream, which drops matches whose predicates
 * fail. Highlighter tracks scopes and local definitions, picks one highlight per node and passes
 * it to SpanWriter, which turns nested highlights into spans that do not overlap.
 */
#include "app/highlight/ts_highlight.hpp"

#include <glib.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <climits>

#include "app/style/tags.hpp"

namespace vesk {

namespace {

// End of the outermost scope. Texts of this size or more are refused, so no node can start after
// it.
constexpr uint32_t NO_END = UINT32_MAX;

std::string_view capture_name(const TSQuery* query, uint32_t id) {
  uint32_t length = 0;
  const char* name = ts_query_capture_name_for_id(query, id, &length);
  return {name, length};
}

std::string_view string_value(const TSQuery* query, uint32_t id) {
  uint32_t length = 0;
  const char* value = ts_query_string_value_for_id(query, id, &length);
  return {value, length};
}

// "a.b" gives "a" and "b"; a name without a dot, even an empty one, gives a single part. The views
// point into `name`.
std::vector<std::string_view> split_parts(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Reads the predicates of one pattern; false when one is malformed.
bool read_predicates(const TSQuery* query, uint32_t pattern, HighlightConfig& config) {
  uint32_t count = 0;
  const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &count);
  std::vector<TextPredicate>& text_predicates = config.predicates[pattern];
  uint32_t i = 0;
  // Each predicate is a run of steps closed by a Done step. For (#eq? @a "b") the steps are the
  // operator, the capture, the string and Done: i is 0, end is 3, nargs is 2, and the next
  // predicate starts at 4.
  while (i < count) {
    uint32_t end = i;
    while (end < count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
    const TSQueryPredicateStep* args = steps + i + 1;
    uint32_t nargs = end - i - 1;
    auto is_capture = [&](uint32_t k) { return args[k].type == TSQueryPredicateStepTypeCapture; };
    auto is_string = [&](uint32_t k) { return args[k].type == TSQueryPredicateStepTypeString; };
    std::string_view op = steps[i].type == TSQueryPredicateStepTypeString
                              ? string_value(query, steps[i].value_id)
                              : std::string_view();
    i = end + 1;

    // "not-eq?" becomes a negated "eq?". "is-not?" does not start with "not-" and keeps its whole
    // name for the test further down.
    bool negated = op.substr(0, 4) == "not-";
    std::string_view base = negated ? op.substr(4) : op;
    if (base == "eq?" || base == "match?" || base == "any-of?") {
      if (nargs < 2 || !is_capture(0)) return false;
      TextPredicate p{TextPredicate::Kind::eq_text, negated, args[0].value_id};
      if (base == "eq?") {
        if (nargs != 2) return false;
        if (is_capture(1)) {
          p.kind = TextPredicate::Kind::eq_capture;
          p.other_capture = args[1].value_id;
        } else {
          p.text = string_value(query, args[1].value_id);
        }
      } else if (base == "match?") {
        if (nargs != 2 || !is_string(1)) return false;
        p.kind = TextPredicate::Kind::match;
        std::string pattern_text(string_value(query, args[1].value_id));
        // g_regex_new reads up to a NUL, hence the terminated copy of the pattern. The expression
        // has no owner until the predicate is pushed into the configuration, so no return may come
        // between success here and that push.
        p.regex = g_regex_new(pattern_text.c_str(), G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
        if (!p.regex) return false;
      } else {
        p.kind = TextPredicate::Kind::any_of;
        for (uint32_t k = 1; k < nargs; ++k) {
          if (!is_string(k)) return false;
          p.values.emplace_back(string_value(query, args[k].value_id));
        }
      }
      text_predicates.push_back(std::move(p));
    } else if (op == "is-not?") {
      // Marks the whole pattern as one to skip when the captured node turns out to be a local
      // variable.
      if (nargs >= 1 && is_string(0) && string_value(query, args[0].value_id) == "local")
        config.non_local[pattern] = true;
    } else if (op == "set!") {
      if (nargs >= 1 && is_string(0) &&
          string_value(query, args[0].value_id) == "local.scope-inherits")
        config.scope_inherits[pattern] =
            nargs < 2 || !is_string(1) || string_value(query, args[1].value_id) == "true";
    }
    // Other predicates and directives do not change highlighting.
  }
  return true;
}

// One capture of the cursor, with a copy of its match's captures: the cursor
// may move its own storage on the next call.
struct Capture {
  uint32_t match_id = 0;
  uint16_t pattern = 0;
  uint32_t index = 0;
  TSNode node{};
  std::vector<TSQueryCapture> match_captures;

  uint32_t start() const { return ts_node_start_byte(node); }
  uint32_t end() const { return ts_node_end_byte(node); }
};

// Both ends are clamped to the text, so the slice stays within bounds and an inverted range gives
// an empty view.
std::string_view node_text(std::string_view text, TSNode node) {
  uint32_t start = std::min<size_t>(ts_node_start_byte(node), text.size());
  uint32_t end = std::min<size_t>(ts_node_end_byte(node), text.size());
  return text.substr(start, end > start ? end - start : 0);
}

bool regex_matches(GRegex* regex, std::string_view s) {
  // GRegex works on valid UTF-8 only; other text never matches.
  if (!g_utf8_validate_len(s.data(), s.size(), nullptr)) return false;
  // `s` is a slice without a terminator of its own, so its length is passed along.
  return g_regex_match_full(regex, s.data(), static_cast<gssize>(s.size()), 0, GRegexMatchFlags(0),
                            nullptr, nullptr);
}

// Tests one predicate against every node its capture has in the match. A capture with no node in
// the match passes, negated or not.
bool holds(const TextPredicate& p, std::string_view text, const Capture& c) {
  std::vector<TSNode> nodes, others;
  for (const TSQueryCapture& mc : c.match_captures) {
    if (mc.index == p.capture) nodes.push_back(mc.node);
    if (p.kind == TextPredicate::Kind::eq_capture && mc.index == p.other_capture)
      others.push_back(mc.node);
  }
  for (size_t k = 0; k < nodes.size(); ++k) {
    std::string_view s = node_text(text, nodes[k]);
    bool result = false;
    switch (p.kind) {
      case TextPredicate::Kind::eq_text: result = s == p.text; break;
      case TextPredicate::Kind::eq_capture:
        // Nodes of the two captures are compared in pairs, first with first and so on; once the
        // second list runs out, the pairs already checked decide.
        if (k >= others.size()) return true;
        result = s == node_text(text, others[k]);
        break;
      case TextPredicate::Kind::match: result = regex_matches(p.regex, s); break;
      case TextPredicate::Kind::any_of:
        result = std::find(p.values.begin(), p.values.end(), s) != p.values.end();
        break;
    }
    // Fails when the outcome is the opposite of what is wanted: for "not-eq?" with the text
    // "self", a node reading "self" gives true, which equals `negated`, so the match is dropped.
    if (result == p.negated) return false;
  }
  return true;
}

// The query's captures in order, with text predicates applied and one capture
// of lookahead.
class CaptureStream {
 public:
  // The configuration and the text are only referred to and the cursor is not owned; all three
  // must outlive the stream.
  CaptureStream(const HighlightConfig& config, TSQueryCursor* cursor, std::string_view text)
      : config_(config), cursor_(cursor), text_(text) {}

  // Repeated calls return the same capture until take(). The pointer leads to `next_`, whose
  // content take() swaps away, so it must not be used after that.
  const Capture* peek() {
    if (!has_next_) has_next_ = fetch(next_);
    return has_next_ ? &next_ : nullptr;
  }
  // Moves the next capture into `out`; call after peek() returned non-null.
  void take(Capture& out) {
    // Swapping hands the old vector back to `next_`, so its storage can be reused for the next
    // fetch.
    std::swap(out, next_);
    has_next_ = false;
  }
  // Keeps the cursor from returning the match's remaining captures. Call it before the next
  // peek(), which could otherwise already have buffered one of them.
  void remove(uint32_t match_id) { ts_query_cursor_remove_match(cursor_, match_id); }

 private:
  bool fetch(Capture& out) {
    TSQueryMatch match;
    uint32_t capture_index = 0;
    while (ts_query_cursor_next_capture(cursor_, &match, &capture_index)) {
      out.match_id = match.id;
      out.pattern = match.pattern_index;
      out.index = match.captures[capture_index].index;
      out.node = match.captures[capture_index].node;
      // Predicates may look at any capture of the match, not just the current one, so all are
      // copied.
      out.match_captures.assign(match.captures, match.captures + match.capture_count);
      bool ok = true;
      for (const TextPredicate& p : config_.predicates[match.pattern_index])
        ok = ok && holds(p, text_, out);
      if (ok) return true;
      // Without this, the failed match would come back once for each of its remaining captures.
      ts_query_cursor_remove_match(cursor_, match.id);
    }
    return false;
  }

  const HighlightConfig& config_;
  TSQueryCursor* cursor_;
  std::string_view text_;
  Capture next_;
  bool has_next_ = false;
};

// Turns highlight starts and ends into spans of the innermost highlight.
class SpanWriter {
 public:
  explicit SpanWriter(std::vector<HighlightSpan>& out) : out_(out) {}

  bool open() const { return !stack_.empty(); }
  // Like finish(), needs an open highlight: the stack must not be empty.
  uint32_t innermost_end() const { return stack_.back().end; }
  // Take A over 0 to 10 with B over 3 to 5 inside. Starting B writes 0 to 3 as A, finishing B
  // writes 3 to 5 as B, and finishing A writes 5 to 10 as A.
  void start(uint32_t at, uint32_t end, uint64_t highlight) {
    advance(at);
    stack_.push_back({end, highlight});
  }
  void finish() {
    advance(stack_.back().end);
    stack_.pop_back();
  }

 private:
  // Writes the stretch since the last position under the innermost open highlight, or just skips
  // it when none is open. It must run before the stack changes, or the stretch would get the wrong
  // highlight. An empty stretch writes nothing.
  void advance(uint32_t to) {
    if (to <= offset_) return;
    if (!stack_.empty()) out_.push_back({offset_, to, stack_.back().highlight});
    offset_ = to;
  }

  struct Open {
    uint32_t end;
    uint64_t highlight;
  };
  std::vector<HighlightSpan>& out_;
  std::vector<Open> stack_;
  uint32_t offset_ = 0;
};

// A name defined in a scope. `name` is a view into the text, and `highlight` stays empty until
// handle_capture has chosen one for the defining node.
struct LocalDef {
  std::string_view name;
  uint32_t value_end;
  std::optional<uint64_t> highlight;
};

// `end` is the byte where the scope's node ends. `inherits` tells whether a lookup that fails here
// goes on to the enclosing scope.
struct LocalScope {
  bool inherits;
  uint32_t end;
  std::vector<LocalDef> defs;
};

class Highlighter {
 public:
  Highlighter(const HighlightConfig& config, TSQueryCursor* cursor, std::string_view text,
              std::vector<HighlightSpan>& out)
      : config_(config), text_(text), captures_(config, cursor, text), spans_(out) {
    // The outermost scope has no end, so the loop that pops scopes cannot empty the stack, and
    // does not inherit, so lookups stop there.
    scopes_.push_back({false, NO_END, {}});
  }

  void run() {
    while (const Capture* next = captures_.peek()) {
      // Close the highlights that end before the next capture starts.
      if (spans_.open() && spans_.innermost_end() <= next->start()) {
        // Closes one highlight per turn, innermost first; peek() then returns the same capture
        // again until none is left to close.
        spans_.finish();
        continue;
      }
      captures_.take(current_);
      handle_capture();
    }
    while (spans_.open()) spans_.finish();
  }

 private:
  bool next_is_same_node() {
    const Capture* next = captures_.peek();
    return next && ts_node_eq(next->node, current_.node);
  }

  // Locals patterns come first in the query: they open scopes, record
  // definitions and resolve references. False when the node is done.
  bool track_locals() {
    while (current_.pattern < config_.highlights_start) {
      uint32_t start = current_.start(), end = current_.end();
      // The ids are optional, and an empty one equals no index, so a query without locals captures
      // simply never enters these branches.
      if (current_.index == config_.local_scope) {
        definition_ = nullptr;
        scopes_.push_back({config_.scope_inherits[current_.pattern], end, {}});
      } else if (current_.index == config_.local_definition) {
        reference_.reset();
        uint32_t value_end = 0;
        // Stays 0 when the match has no value capture, which makes the definition visible to every
        // later reference.
        for (const TSQueryCapture& c : current_.match_captures)
          if (c.index == config_.local_definition_value) value_end = ts_node_end_byte(c.node);
        auto& defs = scopes_.back().defs;
        defs.push_back({node_text(text_, current_.node), value_end, std::nullopt});
        // Points into the scope's vector, which may move its elements when another definition is
        // added. It is set anew at each definition and cleared for each node, so an old address is
        // not used.
        definition_ = &defs.back();
      } else if (current_.index == config_.local_reference && !definition_) {
        std::string_view name = node_text(text_, current_.node);
        // Searches from the innermost scope outwards and from the newest definition back, so a
        // later or inner definition hides an earlier one. In "let x = x + 1" with the value
        // captured, value_end is 13 and the second x starts at 8, so it does not resolve to the x
        // being defined.
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
          auto def = std::find_if(scope->defs.rbegin(), scope->defs.rend(), [&](const LocalDef& d) {
            return d.name == name && start >= d.value_end;
          });
          if (def != scope->defs.rend()) {
            // Can still be empty when the definition itself got no highlight; the node is then not
            // treated as local.
            reference_ = def->highlight;
            break;
          }
          if (!scope->inherits) break;
        }
      }
      if (!next_is_same_node()) return false;
      captures_.take(current_);
    }
    return true;
  }

  // Handles all captures of one node together: locals patterns first, then the choice among
  // highlight patterns. It starts at most one highlight.
  void handle_capture() {
    uint32_t start = current_.start(), end = current_.end();
    while (start > scopes_.back().end) scopes_.pop_back();
    definition_ = nullptr;
    reference_.reset();
    if (!track_locals()) return;

    // A local variable skips the patterns meant for globals only.
    bool local = definition_ || reference_;
    if (local) {
      while (config_.non_local[current_.pattern]) {
        // Removal comes before next_is_same_node(), since that call fetches the next capture from
        // the cursor.
        captures_.remove(current_.match_id);
        if (!next_is_same_node()) return;
        captures_.take(current_);
      }
    }
    // When several patterns capture the node, the last one wins.
    while (next_is_same_node()) {
      captures_.take(following_);
      // Skipped for locals as above, so a later pattern for globals cannot win over the one
      // already chosen.
      if (local && config_.non_local[following_.pattern]) continue;
      captures_.remove(current_.match_id);
      std::swap(current_, following_);
    }
    std::optional<uint64_t> highlight = config_.capture_highlights[current_.index];
    // Stored for later references, which then take their definition's highlight in place of their
    // own capture's. A reference that found no highlight keeps the one from the query.
    if (definition_) definition_->highlight = highlight;
    if (reference_) highlight = reference_;
    if (highlight) spans_.start(start, end, *highlight);
  }

  const HighlightConfig& config_;
  std::string_view text_;
  CaptureStream captures_;
  SpanWriter spans_;
  std::vector<LocalScope> scopes_;
  Capture current_, following_;
  LocalDef* definition_ = nullptr;
  std::optional<uint64_t> reference_;
};

}  // namespace

// Predicates hold bare pointers and free nothing themselves, so expressions are released here,
// also for a configuration given up halfway. The grammar is not owned and stays untouched.
HighlightConfig::~HighlightConfig() {
  for (auto& pattern : predicates)
    for (TextPredicate& p : pattern)
      if (p.regex) g_regex_unref(p.regex);
  if (query) ts_query_delete(query);
}

std::optional<uint64_t> highlight_for_capture(std::string_view capture_name) {
  std::vector<std::string_view> parts = split_parts(capture_name);
  std::optional<uint64_t> best;
  size_t best_parts = 0;
  for (size_t i = 0; i < HIGHLIGHT_NAMES.size(); ++i) {
    std::vector<std::string_view> wanted = split_parts(HIGHLIGHT_NAMES[i]);
    // Parts may occur in any order and extra ones are ignored: the capture "a.b.c" satisfies an
    // entry "c.a".
    bool all = std::all_of(wanted.begin(), wanted.end(), [&](std::string_view w) {
      return std::find(parts.begin(), parts.end(), w) != parts.end();
    });
    // The strict comparison keeps the earlier entry when two have equally many parts.
    if (all && wanted.size() > best_parts) {
      best = i;
      best_parts = wanted.size();
    }
  }
  return best;
}

std::unique_ptr<const HighlightConfig> build_highlight_config(const TSLanguage* language,
                                                              std::string_view locals_query,
                                                              std::string_view highlights_query) {
  if (!language) return nullptr;
  uint32_t version = ts_language_version(language);
  if (version < TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION || version > TREE_SITTER_LANGUAGE_VERSION)
    return nullptr;
  // Locals must come first: patterns are numbered in source order, so theirs then form one block
  // below highlights_start.
  std::string source;
  source.reserve(locals_query.size() + highlights_query.size());
  source.append(locals_query).append(highlights_query);
  if (source.size() > UINT32_MAX) return nullptr;

  auto config = std::make_unique<HighlightConfig>();
  config->language = language;
  uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  config->query = ts_query_new(language, source.data(), static_cast<uint32_t>(source.size()),
                               &error_offset, &error);
  if (!config->query) return nullptr;

  const TSQuery* query = config->query;
  uint32_t patterns = ts_query_pattern_count(query);
  config->predicates.resize(patterns);
  config->non_local.assign(patterns, false);
  config->scope_inherits.assign(patterns, true);
  for (uint32_t i = 0; i < patterns; ++i) {
    // With a locals query of 100 bytes and patterns starting at bytes 0, 60 and 100, the first two
    // count and highlights_start is 2.
    if (ts_query_start_byte_for_pattern(query, i) < locals_query.size()) ++config->highlights_start;
    if (!read_predicates(query, i, *config)) return nullptr;
  }
  uint32_t captures = ts_query_capture_count(query);
  config->capture_highlights.resize(captures);
  for (uint32_t id = 0; id < captures; ++id) {
    std::string_view name = capture_name(query, id);
    config->capture_highlights[id] = highlight_for_capture(name);
    if (name == "local.scope") config->local_scope = id;
    else if (name == "local.definition") config->local_definition = id;
    else if (name == "local.definition-value") config->local_definition_value = id;
    else if (name == "local.reference") config->local_reference = id;
  }
  return config;
}

void highlight_with_config(const HighlightConfig& config, std::string_view text,
                           std::vector<HighlightSpan>& out) {
  // Offsets are 32-bit and the highest value is taken by NO_END; a longer text gets no spans.
  if (text.size() >= UINT32_MAX) return;
  TSParser* parser = ts_parser_new();
  if (!ts_parser_set_language(parser, config.language)) {
    ts_parser_delete(parser);
    return;
  }
  TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
  if (tree) {
    TSQueryCursor* cursor = ts_query_cursor_new();
    ts_query_cursor_exec(cursor, config.query, ts_tree_root_node(tree));
    // The nodes refer to the tree and the captures come from the cursor, so both are deleted only
    // after the run.
    Highlighter(config, cursor, text, out).run();
    ts_query_cursor_delete(cursor);
    ts_tree_delete(tree);
  }
  ts_parser_delete(parser);
}

}  // namespace vesk
