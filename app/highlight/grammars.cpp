/*
 * Pairs each language name with its tree-sitter parser and the query texts that colour it. The
 * table is built on the first lookup and stays unchanged for the life of the process, so the
 * pointers find_grammar() gives out stay valid.
 */
#include "app/highlight/grammars.hpp"

#include <array>

extern "C" {
const TSLanguage* tree_sitter_c();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_lua();
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_bash();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_json();
const TSLanguage* tree_sitter_toml();
const TSLanguage* tree_sitter_yaml();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_javascript();
}

// Embedded at build time from the grammars' query files.
namespace vesk::grammar_queries {
extern const std::string_view c_highlights, go_highlights, lua_highlights, css_highlights,
    html_highlights, bash_highlights, rust_highlights, json_highlights, toml_highlights,
    yaml_highlights, python_highlights, typescript_highlights, javascript_highlights,
    javascript_jsx, javascript_locals;
}

namespace vesk {

namespace {

// The line break keeps a comment at the end of one query, which runs to the end of its line, from
// swallowing the start of the next.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '\n';
    out += part;
  }
  return out;
}

// The size must match the rows: a spare element would have an empty name and a null `language`,
// and a lookup of "" would find it.
const std::array<GrammarEntry, 14>& grammars() {
  namespace q = grammar_queries;
  // Initialised once even if several threads arrive together. "typescript" goes without the JSX
  // patterns that "tsx" has, because a query naming node types its grammar lacks does not compile.
  static const std::array<GrammarEntry, 14> table = {{
      {"c", tree_sitter_c, joined({q::c_highlights}), {}},
      {"go", tree_sitter_go, joined({q::go_highlights}), {}},
      {"lua", tree_sitter_lua, joined({q::lua_highlights}), {}},
      {"css", tree_sitter_css, joined({q::css_highlights}), {}},
      // TypeScript's own patterns come last so that they win over JavaScript's.
      {"tsx", tree_sitter_tsx,
       joined({q::javascript_highlights, q::javascript_jsx, q::typescript_highlights}), {}},
      {"html", tree_sitter_html, joined({q::html_highlights}), {}},
      {"bash", tree_sitter_bash, joined({q::bash_highlights}), {}},
      {"rust", tree_sitter_rust, joined({q::rust_highlights}), {}},
      {"json", tree_sitter_json, joined({q::json_highlights}), {}},
      {"toml", tree_sitter_toml, joined({q::toml_highlights}), {}},
      {"yaml", tree_sitter_yaml, joined({q::yaml_highlights}), {}},
      {"python", tree_sitter_python, joined({q::python_highlights}), {}},
      {"typescript", tree_sitter_typescript,
       joined({q::javascript_highlights, q::typescript_highlights}), {}},
      {"javascript", tree_sitter_javascript,
       joined({q::javascript_highlights, q::javascript_jsx}), q::javascript_locals},
  }};
  return table;
}

}  // namespace

// Names are case-sensitive, and "conf", "diff" and "markdown" have no entry, as highlight_code()
// handles them before it looks here.
const GrammarEntry* find_grammar(std::string_view name) {
  for (const GrammarEntry& entry : grammars())
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace vesk
