// Test-only HTML writer over the parser's events, in the form of the
// conformance suites' expected output.
#pragma once

#include <string>
#include <string_view>

#include "markdown/parser.hpp"

namespace md::test {

std::string to_html(std::string_view markdown, Options options = {});

}  // namespace md::test
