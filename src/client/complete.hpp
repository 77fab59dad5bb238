// `vesk --complete [WORD]`: the vault's note names that could complete WORD,
// for the bash completion. Walks the vault afresh; never asks the service.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Appends the name (relative path without ".md") of every note below
// `directory`. Dot-names are skipped and symbolic links never followed.
void collect_notes(const std::filesystem::path& root, const std::filesystem::path& directory,
                   std::vector<std::string>& out);

// Stable sort by the lower-cased name, compared byte by byte.
void sort_completions(std::vector<std::string>& names);

// The lines to print for sorted `names`: whole-name prefix matches, else
// last-part matches; with two or more, the word as typed comes first.
std::vector<std::string> completion_lines(const std::vector<std::string>& names, std::string_view word);

// Prints the completions of `word` from the vault, one per line.
void complete_notes(std::string_view word, std::FILE* out);

// `vesk --complete [WORD]` from the command line; always 0.
int complete_command(int argc, char** argv);

}  // namespace vesk
