/*
 * Runs the highlighter on small pieces of text and compares the spans it returns with expected
 * ones. The text goes through highlight_code, which yields byte ranges with an index into
 * HIGHLIGHT_NAMES. The grammar tests look each token up by searching the text, so no offsets are
 * written by hand there. Later tests carry spans on into a GTK buffer, where byte offsets become
 * character offsets and tags are read back, or through HighlightBatch, which shares the work with
 * a worker thread. Language configurations live for the whole process, so the tests that count
 * them compare against a count taken just before.
 */
#include "app/highlight/highlight.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <tree_sitter/api.h>
#include <tree_sitter/parser.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "app/highlight/grammars.hpp"
#include "app/highlight/highlight_pool.hpp"
#include "app/highlight/ts_highlight.hpp"

namespace vesk {
namespace {

// A token of the sample and the highlight of the one span that covers it
// exactly; tokens are searched for in order, each after the one before.
struct Token {
  std::string_view text;
  std::string_view highlight;
};

// The views point into string literals, which live as long as the process, so a sample can be
// copied or kept in a static without owning its text.
struct Sample {
  std::string_view language;
  std::string_view text;
  // The order matters: a token listed out of text order is searched for past its real place, and
  // is then missing or matched to a later occurrence.
  std::vector<Token> tokens;
};

// Gives one line per span with its byte range, highlight name and text, for failure messages. The
// highlight index is used without a check, so a span must carry an index inside HIGHLIGHT_NAMES.
std::string describe(std::string_view text, const std::vector<HighlightSpan>& spans) {
  std::string out;
  for (const HighlightSpan& s : spans) {
    out += std::to_string(s.start) + "-" + std::to_string(s.end) + " " +
           std::string(HIGHLIGHT_NAMES[s.highlight]) + " '" +
           std::string(text.substr(s.start, s.end - s.start)) + "'\n";
  }
  return out;
}

// Finds each token by plain text search, starting where the previous token ended, and asks for a
// span with exactly those bounds. In the C sample the first "x" is the field in the struct; the
// second is searched for after the printf format string and so lands on p.x. Text between tokens
// is not checked, so a sample need not list everything that gets a colour.
void expect_tokens(const Sample& sample) {
  SCOPED_TRACE(std::string(sample.language));
  std::vector<HighlightSpan> spans = highlight_code(sample.language, sample.text);
  size_t from = 0;
  for (const Token& token : sample.tokens) {
    size_t at = sample.text.find(token.text, from);
    // A failed ASSERT leaves this helper but not the test that called it, so the remaining samples
    // still run. It has to stop here, because the position computed next would be meaningless for
    // a token that was not found.
    ASSERT_NE(at, std::string_view::npos) << token.text;
    // From here on this is both the end of the current token, compared with the span's end below,
    // and the place where the next search begins.
    from = at + token.text.size();
    // Stays as it is when no span has exactly the token's bounds, so a token covered by a longer
    // or a shorter span fails with these words instead of a highlight name.
    std::string got = "no span";
    for (const HighlightSpan& s : spans)
      if (s.start == at && s.end == from) got = HIGHLIGHT_NAMES[s.highlight];
    EXPECT_EQ(got, token.highlight) << "token '" << token.text << "' at " << at << "\n"
                                    << describe(sample.text, spans);
  }
}

// Spans of a tree-sitter language are in text order and never overlap.
void expect_flat(std::string_view text, const std::vector<HighlightSpan>& spans) {
  // Starting at zero lets the first span begin at the first byte. Since a start may equal the
  // previous end, spans that touch are accepted and spans that share a byte are not.
  uint64_t last_end = 0;
  for (const HighlightSpan& s : spans) {
    EXPECT_LT(s.start, s.end);
    EXPECT_GE(s.start, last_end);
    EXPECT_LE(s.end, text.size());
    // Other code here indexes HIGHLIGHT_NAMES with this value directly, so an index equal to the
    // size would already read past the end.
    EXPECT_LT(s.highlight, HIGHLIGHT_NAMES.size());
    last_end = s.end;
  }
}

// One small sample per grammar: its keywords, function names, strings, keys,
// numbers and comments come out as a reader expects. Several of these hold
// only because the embedded queries are adjusted for "the last pattern wins"
// (app/highlight/query_edits.cmake).
const std::vector<Sample>& samples() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for every caller.
  static const std::vector<Sample> all = {
      {"c",
       "#include <stdio.h>\nstruct P { int x; };\nint main(void) {\n"
       "  printf(\"%d\\n\", p.x + 42); // hi\n  if (true) goto out;\n  return 0;\n}\n",
       {{"#include", "keyword"},
        {"<stdio.h>", "string"},
        {"struct", "keyword"},
        {"int", "type"},
        {"x", "property"},
        {"main", "function"},
        {"printf", "function"},
        {"\"%d\\n\"", "string"},
        {"x", "property"},
        {"42", "number"},
        {"// hi", "comment"},
        {"if", "keyword"},
        {"true", "constant.builtin"},
        {"goto", "keyword"},
        {"return", "keyword"}}},
      {"go",
       "package main\n\nimport \"fmt\"\n\n// Greet says hi.\nfunc (g *G) Greet(n int) string {\n"
       "\treturn fmt.Sprintf(\"%d\", len(g.Name), n+3)\n}\n\nfunc main() {\n"
       "\tx := helper(true, nil)\n\tfmt.Println(x)\n}\n",
       {{"package", "keyword"},
        {"\"fmt\"", "string"},
        {"// Greet says hi.", "comment"},
        {"func", "keyword"},
        {"G", "type"},
        {"Greet", "function.method"},
        {"return", "keyword"},
        {"Sprintf", "function.method"},
        {"\"%d\"", "string"},
        {"len", "function.builtin"},
        {"Name", "property"},
        {"3", "number"},
        {"main", "function"},
        {"x", "variable"},
        {":=", "operator"},
        {"helper", "function"},
        {"true", "constant.builtin"},
        {"Println", "function.method"}}},
      {"lua",
       "-- say hi\nlocal function greet(name)\n  if name == nil then\n    return 0x1F\n"
       "  elseif #name > 3 then\n    print(\"long\")\n  else\n    name = name .. \"!\"\n  end\n"
       "  for i = 1, 2 do end\n  while false do end\n  repeat until true\n"
       "  local t = { key = 1 }\n  return self:tell(t.key)\nend\n",
       {{"-- say hi", "comment"},
        {"local", "keyword"},
        {"function", "keyword"},
        {"greet", "function"},
        {"name", "variable.parameter"},
        {"if", "keyword"},
        {"nil", "constant.builtin"},
        {"then", "keyword"},
        {"return", "keyword"},
        {"0x1F", "number"},
        {"elseif", "keyword"},
        {"print", "function.builtin"},
        {"\"long\"", "string"},
        {"else", "keyword"},
        {"..", "operator"},
        {"end", "keyword"},
        {"for", "keyword"},
        {"do", "keyword"},
        {"end", "keyword"},
        {"while", "keyword"},
        {"false", "boolean"},
        {"do", "keyword"},
        {"end", "keyword"},
        {"repeat", "keyword"},
        {"until", "keyword"},
        {"key", "property"},
        {"self", "variable.builtin"},
        {"tell", "function.method"},
        {"key", "property"},
        {"end", "keyword"}}},
      {"css",
       "/* card */\n.card > a:hover {\n  color: #fff;\n  margin: calc(4px) !important;\n"
       "  font-family: \"Inter\";\n}\n@media screen { }\n",
       {{"/* card */", "comment"},
        {"card", "property"},
        {">", "operator"},
        {"a", "tag"},
        {"hover", "attribute"},
        {"color", "property"},
        {"margin", "property"},
        {"calc", "function"},
        {"4", "number"},
        {"px", "type"},
        {"!important", "keyword"},
        {"\"Inter\"", "string"},
        {"@media", "keyword"}}},
      {"tsx",
       "// app\nconst App = (p: Props) => <div className=\"a\" n={go(1)}>{p.x}</div>;\n"
       "function go(n: number): void { console.log(n); }\n",
       {{"// app", "comment"},
        {"const", "keyword"},
        {"App", "type"},
        {"p", "variable.parameter"},
        {"Props", "type"},
        {"=>", "operator"},
        {"div", "tag"},
        {"className", "attribute"},
        {"\"a\"", "string"},
        {"go", "function"},
        {"1", "number"},
        {"x", "property"},
        {"div", "tag"},
        {"function", "keyword"},
        {"go", "function"},
        {"number", "type.builtin"},
        {"log", "function.method"}}},
      {"html",
       "<!DOCTYPE html>\n<div class=\"x\">hi<!-- c --></div>\n",
       {{"div", "tag"}, {"class", "attribute"}, {"x", "string"}, {"<!-- c -->", "comment"}}},
      {"bash",
       "#!/bin/bash\n# note\ngreet() {\n  local n=$1\n  echo \"hi\" $HOME 42\n}\n"
       "for f in *.md; do\n  grep -n 'x' \"$f\"\ndone\nexport X=1\n",
       {{"#!/bin/bash", "comment"},
        {"# note", "comment"},
        {"greet", "function"},
        {"local", "keyword"},
        {"n", "property"},
        {"echo", "function"},
        {"\"hi\"", "string"},
        {"$", "operator"},
        {"HOME", "property"},
        {"for", "keyword"},
        {"in", "keyword"},
        {"do", "keyword"},
        {"grep", "function"},
        {"-n", "constant"},
        {"'x'", "string"},
        {"done", "keyword"},
        {"export", "keyword"}}},
      {"rust",
       "use std::io;\nconst MAX: usize = 3;\n// c\nstruct P { x: i32 }\nfn main() {\n"
       "    let s: &str = \"a\\n\";\n    println!(\"{}\", s);\n    let n = s.len() + p.x;\n}\n",
       {{"use", "keyword"},
        {"const", "keyword"},
        {"MAX", "constant"},
        {"usize", "type.builtin"},
        {"3", "constant.builtin"},  // the query's name for numbers; coloured as one
        {"// c", "comment"},
        {"struct", "keyword"},
        {"P", "type"},
        {"x", "property"},
        {"fn", "keyword"},
        {"main", "function"},
        {"let", "keyword"},
        {"str", "type.builtin"},
        {"\"a", "string"},
        {"\\n", "escape"},
        {"\"", "string"},
        {"println", "function.macro"},
        {"!", "function.macro"},
        {"len", "function.method"},
        {"x", "property"}}},
      {"json",
       "{\"a\": [1, 2.5, true, null], \"b\": {\"c\\n\": \"x\"}}\n",
       {{"\"a\"", "string.special"},
        {"1", "number"},
        {"2.5", "number"},
        {"true", "constant.builtin"},
        {"null", "constant.builtin"},
        {"\"b\"", "string.special"},
        {"\"c", "string.special"},
        {"\\n", "escape"},
        {"\"", "string.special"},
        {"\"x\"", "string"}}},
      {"toml",
       "# c\ntitle = \"x\"\n[server]\nport = 8080\na.b = 1.5\nok = true\n\"q k\" = 'v'\n",
       {{"# c", "comment"},
        {"title", "property"},
        {"=", "operator"},
        {"\"x\"", "string"},
        {"server", "type"},
        {"port", "property"},
        {"8080", "number"},
        {"a", "property"},
        {"b", "property"},
        {"1.5", "number"},
        {"ok", "property"},
        {"true", "boolean"},
        {"\"q k\"", "property"},
        {"'v'", "string"}}},
      {"yaml",
       "# c\n- key: value\n  n: 3\n  \"q\": 'x'\n  b: true\n",
       {{"# c", "comment"},
        {"-", "punctuation"},
        {"key", "property"},
        {"value", "string"},
        {"n", "property"},
        {"3", "number"},
        {"\"q\"", "property"},
        {"'x'", "string"},
        {"true", "boolean"}}},
      {"python",
       "import os\n# c\ndef f(a):\n    x = os.path.join(\"x\\n\", len(a), 3)\n"
       "    x.items.append(None)\n    return MAX_N\n",
       {{"import", "keyword"},
        {"# c", "comment"},
        {"def", "keyword"},
        {"f", "function"},
        {"x", "variable"},
        {"path", "property"},
        {"join", "function.method"},
        {"\"x", "string"},
        {"\\n", "escape"},
        {"\"", "string"},
        {"len", "function.builtin"},
        {"3", "number"},
        {"items", "property"},
        {"append", "function.method"},
        {"None", "constant.builtin"},
        {"return", "keyword"},
        {"MAX_N", "constant"}}},
      {"typescript",
       "// c\ninterface P { n: number }\nconst f = (p: P): string => `${p.n}`;\n"
       "const m = new Map<string, number>();\nfunction add(a: number) { return add(a, 1); }\n",
       {{"// c", "comment"},
        {"interface", "keyword"},
        {"P", "type"},
        {"n", "property"},
        {"number", "type.builtin"},
        {"const", "keyword"},
        {"f", "function"},
        {"p", "variable.parameter"},
        {"string", "type.builtin"},
        {"`", "string"},
        {"${", "punctuation.special"},
        {"new", "keyword"},
        {"Map", "type"},
        {"<", "punctuation"},
        {"add", "function"},
        {"a", "variable.parameter"},
        {"return", "keyword"},
        {"add", "function"},
        {"1", "number"}}},
      {"javascript",
       "// c\nfunction add(a, cb) {\n  cb(a);\n  console.log(require(\"m\"));\n"
       "  return add(a, 1);\n}\nconst o = { key: 2 };\n",
       {{"// c", "comment"},
        {"function", "keyword"},
        {"add", "function"},
        // A parameter used as a reference takes its definition's highlight,
        // even where a call would make it a function.
        {"cb", "variable"},
        {"cb", "variable"},
        {"console", "variable.builtin"},
        {"log", "function.method"},
        {"require", "function.builtin"},
        {"\"m\"", "string"},
        {"return", "keyword"},
        {"add", "function"},
        {"1", "number"},
        {"key", "property"},
        {"2", "number"}}},
  };
  return all;
}

// Highlights each sample twice, once to compare the tokens and once to check the shape of the
// whole span list, including spans that no token mentions.
TEST(HighlightCode, EveryGrammarHighlightsItsSample) {
  // The loop would pass just as well over a shorter list, so the count is fixed here; a new sample
  // needs this number raised with it.
  ASSERT_EQ(samples().size(), 14u);
  for (const Sample& sample : samples()) {
    expect_tokens(sample);
    expect_flat(sample.text, highlight_code(sample.language, sample.text));
  }
}

// In the first program console and require are parameters, so both their definitions and their
// uses inside the function are plain variables, although the JavaScript query treats these names
// as built in elsewhere. The last console stands after the function's closing brace, where the
// parameter is no longer in scope, and is built in again.
TEST(HighlightCode, LocalVariablesSkipPatternsForGlobals) {
  expect_tokens({"javascript",
                 "function f(console, require) { console.log(require(1)); }\nconsole.log(2);\n",
                 {{"console", "variable"},
                  {"require", "variable"},
                  {"console", "variable"},
                  {"require", "variable"},
                  {"console", "variable.builtin"}}});
  // Scopes end: a name defined in one function is global in the next.
  expect_tokens({"javascript",
                 "function a(window) { window; }\nfunction b() { window; }\n",
                 {{"window", "variable"}, {"window", "variable"}, {"window", "variable.builtin"}}});
}

// Tree-sitter recovers from syntax errors and still returns a tree, so tokens around the damage
// keep their highlights. The C text has an unclosed parameter list, stray braces and an
// unterminated string, yet "static" and "5" on the following line are still found.
TEST(HighlightCode, BrokenSourceStillGivesTheSpansFound) {
  std::string_view c = "int main( { return 0 ;;; }}} \"unterminated\nstatic int y = 5;\n";
  expect_tokens({"c", c, {{"int", "type"}, {"return", "keyword"}, {"static", "keyword"}, {"5", "number"}}});
  expect_flat(c, highlight_code("c", c));
  std::string_view py = "def f(:\n    return [1, \"a\"\n";
  expect_tokens({"python", py, {{"def", "keyword"}, {"return", "keyword"}, {"\"a\"", "string"}}});
  // Bytes that are not UTF-8 neither crash the predicates nor stop the rest.
  std::string_view js = "const \xff\xfe = \"\xc3\"; Foo(1);\n";
  // The name consists of two bytes that can't occur in UTF-8, and the string holds a lead byte
  // with nothing after it. Foo and 1 come after both, so finding them shows that the offsets stay
  // right past the bad bytes.
  expect_tokens({"javascript", js, {{"const", "keyword"}, {"Foo", "constructor"}, {"1", "number"}}});
  EXPECT_TRUE(highlight_code("rust", "").empty());
}

TEST(HighlightCode, UnknownLanguageGivesNothingAndIsTriedOnce) {
  EXPECT_TRUE(highlight_code("cobol", "IDENTIFICATION DIVISION.").empty());
  // Read after the first "cobol" call, so whatever that call added is already included and the
  // repeat below must add nothing.
  size_t built = highlight_configs_built();
  EXPECT_TRUE(highlight_code("cobol", "IDENTIFICATION DIVISION.").empty());
  EXPECT_TRUE(highlight_code("JSON", "{}").empty());  // names are compared exactly
  // The one extra count comes from the first request for "JSON": a name without a grammar is
  // counted as an attempt too, and its empty result is remembered. This needs "JSON" in capitals
  // to be unknown to the process until now.
  EXPECT_EQ(highlight_configs_built(), built + 1);
  EXPECT_TRUE(highlight_code("JSON", "{}").empty());
  // The second request for "JSON" is answered from the remembered failure, so the count stays
  // where it was.
  EXPECT_EQ(highlight_configs_built(), built + 1);
}

// Threads share one configuration per language: the renderer's thread finds
// the one a worker built, and several threads meeting a language at once
// build it once.
TEST(HighlightCode, ConfigurationIsBuiltOncePerProcess) {
  // Joining at once makes sure that the json configuration exists before the count is read,
  // whether this thread built it or an earlier test did.
  std::thread([] { highlight_code("json", "1"); }).join();
  size_t built = highlight_configs_built();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(highlight_code("json", "[1, 2]").empty());
  EXPECT_EQ(highlight_configs_built(), built);

  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards, so the reference each thread holds
  // stays valid. Every thread writes its own element, which needs no lock.
  std::vector<std::vector<HighlightSpan>> spans(4);
  for (auto& s : spans) threads.emplace_back([&s] { s = highlight_code("toml", "a = 1\n"); });
  for (auto& t : threads) t.join();
  // At most one more, not exactly one: an earlier test in the same process may have built toml
  // already, and then the count doesn't move at all.
  EXPECT_LE(highlight_configs_built(), built + 1);
  // Read after the joins, so the writes of the threads are visible here. A thread that used a
  // half-built configuration would show up as a different span list.
  for (const auto& s : spans) EXPECT_EQ(s, highlight_code("toml", "a = 1\n"));
}

// The first query is a valid one and must succeed, which shows that the grammar and the way of
// calling are right and that the later null results come from what each line changes. Those are,
// in order, an unknown node name, an unclosed parenthesis, a regular expression with an open
// bracket, an #eq? with one argument, and no grammar.
TEST(HighlightConfig, BadQueriesAndRefusedGrammarsBuildNothing) {
  const TSLanguage* json = find_grammar("json")->language();
  EXPECT_NE(build_highlight_config(json, "", "(string) @string"), nullptr);
  EXPECT_EQ(build_highlight_config(json, "", "(no_such_node) @string"), nullptr);
  EXPECT_EQ(build_highlight_config(json, "", "(string"), nullptr);
  EXPECT_EQ(build_highlight_config(json, "", "((string) @s (#match? @s \"[\"))"), nullptr);
  EXPECT_EQ(build_highlight_config(json, "", "((string) @s (#eq? @s))"), nullptr);
  EXPECT_EQ(build_highlight_config(nullptr, "", "(string) @string"), nullptr);
  // A copy, since the grammar itself is shared by the whole process and must keep its version. The
  // copied struct still points to the same parse tables, so the version is the one difference that
  // can cause the refusal.
  TSLanguage future = *json;
  future.version = 99;
  EXPECT_EQ(build_highlight_config(&future, "", "(string) @string"), nullptr);
}

// Each pattern has something to keep and something to drop, or just something to drop. "a" passes
// #any-of? and "c" doesn't; 34 passes #not-match? while 12 starts with 1; the pair "x": "x" has
// equal sides and "y": "z" doesn't; null equals the excluded text and is dropped. A JSON string
// node includes its quotes, which is why the query lists them.
TEST(HighlightConfig, PredicatesFilterMatches) {
  const TSLanguage* json = find_grammar("json")->language();
  auto config = build_highlight_config(
      json, "",
      "((string) @keyword (#any-of? @keyword \"\\\"a\\\"\" \"\\\"b\\\"\"))\n"
      "((number) @number (#not-match? @number \"^1\"))\n"
      "((pair key: (_) @label value: (_) @tag) (#eq? @label @tag))\n"
      "((null) @constant (#not-eq? @constant \"null\"))\n");
  ASSERT_NE(config, nullptr);
  std::string_view text = "[\"a\", \"c\", 12, 34, null, {\"x\": \"x\", \"y\": \"z\"}]";
  std::vector<HighlightSpan> spans;
  highlight_with_config(*config, text, spans);
  // Byte offsets into the text: "a" with its quotes is 1 to 4, 34 is 15 to 17, and the two "x"
  // strings are 26 to 29 and 31 to 34. The end is one past the last byte.
  std::vector<HighlightSpan> want = {{1, 4, highlight_index("keyword")},
                                     {15, 17, highlight_index("number")},
                                     {26, 29, highlight_index("label")},
                                     {31, 34, highlight_index("tag")}};
  EXPECT_EQ(spans, want) << describe(text, spans);
}

// A name fits a capture when all its dotted parts occur in the capture, and the fit with more
// parts wins. For "string.special.key" both "string" and "string.special" fit, and the second has
// two parts. For "keyword.function" two names fit with one part each, so the order of the names
// decides. "method.call" gets nothing, because "function.method" also needs the part "function".
TEST(HighlightConfig, CaptureNamesMapToTheLongestMatchingName) {
  struct Case {
    std::string_view capture;
    std::string_view want;  // empty: not highlighted
  };
  const Case cases[] = {
      {"keyword.return", "keyword"},
      {"string.special.key", "string.special"},
      {"function.call", "function"},
      {"punctuation.delimiter", "punctuation"},
      {"function.method.call", "function.method"},
      {"keyword.function", "function"},  // same length: the earlier name
      {"markup.heading.1", "markup.heading"},
      {"method.call", ""},
      {"field", ""},
      {"parameter", ""},
      {"local.definition", ""},
  };
  for (const Case& c : cases) {
    auto got = highlight_for_capture(c.capture);
    // A capture without a highlight becomes an empty view, so it can be compared with the empty
    // string in the table. The index is read only when there is one.
    EXPECT_EQ(got ? HIGHLIGHT_NAMES[*got] : std::string_view(), c.want) << c.capture;
  }
}

struct LineCase {
  std::string_view language;
  std::string_view text;
  // All the spans expected for the text, unlike the tokens of a Sample: an extra span fails the
  // case as well as a missing one.
  std::vector<std::pair<std::string_view, std::string_view>> spans;  // text, highlight
};

TEST(LineHighlighters, GiveTheirSpansInOrder) {
  // Some cases are there for what they leave out. In markdown "-x" has no space after the dash and
  // is no list item, while an unclosed "`open" or "[[open" runs to the end of its line. In diff
  // the carriage return belongs to the span and the line feed doesn't. In conf "# word" after a
  // space is a comment, but the # in "a=#b", the one inside quotes and the one after a tab behind
  // a value are not; at the start of a line a tab may come first.
  const LineCase cases[] = {
      {"markdown", "```js\nlet x\n```\n", {{"```js", "comment"}, {"let x", "string"}, {"```", "comment"}}},
      {"markdown", "  # Title `x`\n", {{"  # Title `x`", "markup.heading"}}},
      {"markdown",
       "  - [ ] task `code` and [[Note]] `open\n",
       {{"- [ ] ", "markup.list"}, {"`code`", "string"}, {"[[Note]]", "function"}, {"`open", "string"}}},
      {"markdown", "- [x] done\n* b\n+ c\n> q [[open", {{"- [x] ", "markup.list"}, {"* ", "markup.list"}, {"+ ", "markup.list"}, {"> ", "markup.list"}, {"[[open", "function"}}},
      {"markdown", "-x\n~~\n", {}},
      {"diff",
       "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-old\n+new\n context\n\n",
       {{"--- a/f", "keyword"}, {"+++ b/f", "keyword"}, {"@@ -1 +1 @@", "function"}, {"-old", "variable.builtin"}, {"+new", "string"}}},
      {"diff", "+crlf\r\n", {{"+crlf\r", "string"}}},
      {"conf", "key = 1234 # word\n", {{"key", "property"}, {"=", "operator"}, {"1234", "number"}, {"# word", "comment"}}},
      {"conf", "[section] \n", {{"[section] ", "type"}}},
      {"conf", "a=#b\n", {{"a", "property"}, {"=", "operator"}}},
      {"conf", "  ; note\n\t# note\n", {{"; note", "comment"}, {"# note", "comment"}}},
      {"conf", "x1 = $HOME/v2 \"a # b\"\t# c\n", {{"x1", "property"}, {"=", "operator"}, {"$HOME", "variable.builtin"}, {"\"a # b\"", "string"}}},
      {"conf", "exec = run 2.5.1x \"open\n", {{"exec", "property"}, {"=", "operator"}, {"2.5.1x", "number"}, {"\"open", "string"}}},
      {"conf", "= 1\n", {{"=", "operator"}, {"1", "number"}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + std::string(c.text));
    std::vector<HighlightSpan> spans = highlight_code(c.language, c.text);
    // The loop below uses one index for both lists, so unequal sizes must stop the test before it
    // reads past the shorter one.
    ASSERT_EQ(spans.size(), c.spans.size()) << describe(c.text, spans);
    size_t from = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      size_t at = c.text.find(c.spans[i].first, from);
      ASSERT_NE(at, std::string_view::npos);
      EXPECT_EQ(spans[i].start, at) << i;
      EXPECT_EQ(spans[i].end, at + c.spans[i].first.size()) << i;
      EXPECT_EQ(HIGHLIGHT_NAMES[spans[i].highlight], c.spans[i].second) << i;
      // Continues from the start of this span, not from its end, so a span that begins inside the
      // previous one can still be found.
      from = at;
    }
  }
}

// Gives each test a fresh buffer whose tag table already holds the highlighter's tags. The members
// are initialised in the order written, and both the tags and the buffer need the table, so it has
// to come first. GTK applies a tag only when it is in the buffer's own table, which is why the two
// share one.
struct Buffer : ::testing::Test {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  std::shared_ptr<TagSet> tags = build_tag_set(table);
  GtkTextBuffer* buffer = gtk_text_buffer_new(table);
  ~Buffer() override {
    // The buffer holds its own reference to the table, so both references created by this fixture
    // have to be given back.
    g_object_unref(buffer);
    g_object_unref(table);
  }
  // The characters of the buffer that carry `tag`, as "first-last" runs.
  std::string tagged(std::string_view tag) {
    // The second number of a run is the offset just past its last character, so "12-15" means the
    // characters 12, 13 and 14. Runs are separated by a space, and a tag that is nowhere in the
    // buffer gives an empty string.
    GtkTextTag* t = lookup_tag(*tags, tag);
    std::string out;
    int count = gtk_text_buffer_get_char_count(buffer);
    int run = -1;
    // Goes one step past the last character. There the tag counts as off, which closes a run that
    // reaches the end of the buffer; without that step such a run would be lost.
    for (int i = 0; i <= count; ++i) {
      GtkTextIter it;
      gtk_text_buffer_get_iter_at_offset(buffer, &it, i);
      bool on = i < count && gtk_text_iter_has_tag(&it, t);
      if (on && run < 0) run = i;
      if (!on && run >= 0) {
        out += (out.empty() ? "" : " ") + std::to_string(run) + "-" + std::to_string(i);
        run = -1;
      }
    }
    return out;
  }
};

using ApplyHighlightSpans = Buffer;
using ApplyHighlightSpansDeathTest = Buffer;

TEST_F(ApplyHighlightSpans, CountsCharactersNotBytes) {
  // The literal is split after the two bytes of é because b to f are hex digits too, and would
  // otherwise be read as part of the \xa9 escape.
  gtk_text_buffer_set_text(buffer, "0123456789a\xc3\xa9" "bcdef", -1);
  std::string_view text = "a\xc3\xa9" "bcdef";
  // The bytes 3 to 6 are "bcd". The é before them takes two bytes but is one character, so they
  // are the characters 2 to 5 of the text, and with the block starting at 10 they become 12 to 15
  // in the buffer. Using bytes would give 13 to 16.
  apply_highlight_spans(buffer, *tags, 10, text, {{3, 6, highlight_index("string")}});
  EXPECT_EQ(tagged("syn:string"), "12-15");
}

// Covers characters of two, three and four bytes. Counted in characters the list marker is 0 to 2,
// the code 6 to 9 and the link 10 to 15 of the text; the block starts at 2, which gives the
// numbers expected below.
TEST_F(ApplyHighlightSpans, TagsHighlightedMultibyteText) {
  std::string_view text = "- \xc3\xa9t\xc3\xa9 `\xe2\x82\xac` [[\xf0\x9f\x93\x9d]]\n";
  // These two characters take three bytes, so the start passed below is right only when counted in
  // characters.
  gtk_text_buffer_set_text(buffer, "\xc3\xbc\n", -1);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<int>(text.size()));
  apply_highlight_spans(buffer, *tags, 2, text, highlight_code("markdown", text));
  EXPECT_EQ(tagged("syn:markup.list"), "2-4");
  EXPECT_EQ(tagged("syn:string"), "8-11");
  EXPECT_EQ(tagged("syn:function"), "12-17");
}

// Without multibyte characters the two ways of counting agree: the comment at the bytes 6 to 9 is
// tagged at the characters 6 to 9.
TEST_F(ApplyHighlightSpans, AsciiTextUsesByteOffsets) {
  std::string_view text = "x = 1 # c\n";
  gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
  apply_highlight_spans(buffer, *tags, 0, text, highlight_code("conf", text));
  EXPECT_EQ(tagged("syn:property"), "0-1");
  EXPECT_EQ(tagged("syn:number"), "4-5");
  EXPECT_EQ(tagged("syn:comment"), "6-9");
}

// A batch's blocks, highlighted on the worker or by the taker, give the spans
// found on the calling thread, whichever block is taken first.
TEST(HighlightBatch, GivesTheSameSpansAsHighlightCode) {
  const std::pair<const char*, const char*> kinds[] = {
      {"python", "def f(x):\n    return x * 2  # twice\n"},
      {"bash", "# comment\nvesk --today \"$HOME\" | wc -l\n"},
      {"json", "{\"a\": [1, true, null]}\n"},
      {"rust", "fn main() { let x: u32 = 1; println!(\"{x}\"); }\n"},
  };
  std::vector<std::pair<std::string, std::string>> blocks;
  HighlightBatch batch;
  for (int round = 0; round < 25; ++round)
    for (const auto& [language, code] : kinds) {
      // The round number makes each text different, so blocks of one language can't be swapped
      // without their text differing. The strings are kept to highlight them again for the
      // comparison.
      blocks.emplace_back(language, code + std::to_string(round) + "\n");
      // Adding returns the block's index, counted from zero in the order of the calls. It is later
      // the argument for take, and here also the index into blocks.
      EXPECT_EQ(batch.add(blocks.back().first, blocks.back().second), blocks.size() - 1);
    }
  // Starts with the last of the 100 blocks, which the worker may not have reached, and ends with
  // the first. Indexes repeat the languages in fours, so 99 and 3 are rust and 60 and 0 are
  // python. The other 96 are never taken, so the batch is also destroyed with results left over.
  for (std::size_t i : {std::size_t{99}, std::size_t{60}, std::size_t{3}, std::size_t{0}}) {
    const std::vector<HighlightSpan> spans = batch.take(i);
    EXPECT_FALSE(spans.empty()) << i;
    EXPECT_EQ(spans, highlight_code(blocks[i].first, blocks[i].second)) << i;
  }
}

// Atomic because it is raised on whichever thread runs the highlighter while the test's thread
// polls it.
std::atomic<int> blocks_thrown{0};

// highlight_code, but a block in the language "boom" throws.
std::vector<HighlightSpan> throwing_highlighter(std::string_view language, std::string_view text) {
  if (language == "boom") {
    // Counted before the throw, since nothing after it would run.
    ++blocks_thrown;
    throw std::runtime_error("boom");
  }
  return highlight_code(language, text);
}

// A block that throws on the worker is shown without colours; the worker
// goes on with the next block and the process lives.
TEST(HighlightBatch, AThrowOnTheWorkerGivesNoColours) {
  // The reported number may also be 0 when the system can't tell, and then the test is skipped as
  // well.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "no worker on one core";
  blocks_thrown = 0;
  HighlightBatch batch(throwing_highlighter);
  const std::size_t bad = batch.add("boom", "x");
  const std::size_t good = batch.add("json", "[1]");
  // Waits until the worker itself has met the bad block, for at least five seconds before giving
  // up. Calling take straight away could run the block on this thread, and the throw on the worker
  // would not be tested.
  for (int i = 0; i < 5000 && blocks_thrown == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(blocks_thrown, 1);
  EXPECT_TRUE(batch.take(bad).empty());
  EXPECT_EQ(batch.take(good), highlight_code("json", "[1]"));
}

// Taking a block twice, whoever highlighted it, would wait for ever or give
// nothing: it ends the process instead.
TEST(HighlightBatchDeathTest, ABlockIsTakenOnce) {
  // In this style the child process starts the test program afresh instead of going on from a
  // fork. A fork copies just the calling thread, so a worker started by an earlier test would be
  // missing in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message is matched as well as the death, so a crash for another reason does not count as a
  // pass.
  EXPECT_DEATH(
      {
        HighlightBatch batch;
        const std::size_t i = batch.add("json", "[1]");
        batch.take(i);
        batch.take(i);
      },
      "taken twice");
  // An empty batch has no block 0 yet, and waiting for one could not end.
  EXPECT_DEATH(
      {
        HighlightBatch batch;
        batch.take(0);
      },
      "before it was added");
}

// A process that ends with a batch still open (a long note's load that
// quitting left unfinished) ends: the worker lets go of the batch instead
// of waiting for blocks that will never come. Still there after the alarm,
// it would have hung.
TEST(HighlightBatchDeathTest, TheProcessEndsWithABatchLeftOpen) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "no worker on one core";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The batch is deliberately leaked, so its destructor can't release the worker. Taking one block
  // first makes sure the batch has been in use. std::exit runs the cleanup of static objects,
  // where a waiting worker would block the exit; the alarm signal would then kill the child, and
  // that is not an exit with code 3.
  EXPECT_EXIT(
      {
        alarm(20);
        auto* open = new HighlightBatch;  // never closed
        open->take(open->add("json", "[1]"));
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

// A minified file is one line of many thousand colours: past
// MAX_RUNS_PER_LINE its line stays plain, while the same tokens spread over
// many lines are all coloured.
TEST(HighlightRuns, ACrowdedLineKeepsItsFirstColours) {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  {
    // The inner block lets go of the tags before the table is released at the end.
    const std::shared_ptr<TagSet> tags = build_tag_set(table);
    std::string one_line = "[", spread = "[\n";
    // Both texts get the same 3001 numbers, counting the closing 0, and differ in the line breaks.
    // The limit is per line, so it applies to the first text alone.
    for (int i = 0; i < 3000; ++i) {
      one_line += std::to_string(i) + ",";
      spread += std::to_string(i) + ",\n";
    }
    one_line += "0]\n";
    spread += "0]\n";
    const std::vector<TagRun> crowded = highlight_runs(*tags, 0, one_line, highlight_code("json", one_line));
    EXPECT_EQ(crowded.size(), MAX_RUNS_PER_LINE);
    // The count alone would not tell which runs were kept. Every one starting in the first half of
    // the line shows that colours are dropped from the end and not thinned out along it. The text
    // is ASCII, so its byte size can be compared with the offsets of the runs.
    for (const TagRun& r : crowded) EXPECT_LT(r.start, static_cast<int32_t>(one_line.size() / 2));
    EXPECT_GT(highlight_runs(*tags, 0, spread, highlight_code("json", spread)).size(), 3000u);
  }
  g_object_unref(table);
}

// The text is three bytes long, with é in the bytes 1 and 2. A span ending at 2 cuts é in half,
// and one ending at 4 goes past the text. The last span has a valid range, so its highlight index
// is what ends the process.
TEST_F(ApplyHighlightSpansDeathTest, ImpossibleSpansEndTheProcess) {
  std::string_view text = "a\xc3\xa9";
  gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
  EXPECT_DEATH(apply_highlight_spans(buffer, *tags, 0, text, {{0, 2, 0}}), "inside a UTF-8");
  EXPECT_DEATH(apply_highlight_spans(buffer, *tags, 0, text, {{0, 4, 0}}), "beyond");
  EXPECT_DEATH(apply_highlight_spans(buffer, *tags, 0, text, {{0, 1, 33}}), "out of range");
}

}  // namespace
}  // namespace vesk
