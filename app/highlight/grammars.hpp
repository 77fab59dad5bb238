// The tree-sitter languages: grammar and query texts, built into the program.
#pragma once

#include <string>
#include <string_view>

struct TSLanguage;

namespace vesk {

struct GrammarEntry {
  std::string_view name;
  const TSLanguage* (*language)();
  std::string highlights_query;
  std::string_view locals_query;  // empty when the language has none
};

// The entry for a language name (compared exactly), or null.
const GrammarEntry* find_grammar(std::string_view name);

}  // namespace vesk
