// One line per event, "start..end Kind(detail)", for golden range tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "markdown/parser.hpp"

namespace md::test {

// The events with the parser that owns their storage.
struct Parsed {
  Parsed(std::string_view text, Options options);
  Parser parser;
  std::vector<Event> events;
};

std::string describe(const Event& e);
std::string dump(std::string_view text, Options options = {});
const char* tag_name(Tag t);

}  // namespace md::test
