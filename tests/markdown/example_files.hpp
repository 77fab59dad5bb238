// Conformance examples: CommonMark's spec.txt layout (also used for our own
// example files) and the GFM suite's JavaScript module.
#pragma once

#include <string>
#include <vector>

namespace md::test {

struct Example {
  int number = 0;
  std::string section;
  std::string markdown;
  std::string html;
};

std::vector<Example> read_commonmark_examples(const std::string& path);
std::vector<Example> read_gfm_examples(const std::string& path);

}  // namespace md::test
