// Cross-checks block ranges against Debian's pulldown-cmark program on the
// CommonMark examples. Known differences are listed, with reasons, in
// pulldown_differences.txt.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <sys/wait.h>

#include "markdown/event_dump.hpp"
#include "markdown/example_files.hpp"
#include "support/test_support.hpp"

namespace md::test {
namespace {

// An absolute path, since execl does no PATH search; the test also checks this same path with X_OK
// before any run.
const char* PULLDOWN = "/usr/bin/pulldown-cmark";

// Runs `pulldown-cmark -e` with `input` on its standard input.
std::string run_pulldown(const std::string& input) {
  // Files rather than pipes: the parent only waits and then reads, so neither side can block on a
  // full pipe however long the input or output is.
  vesk::test::TempDir dir;
  auto in_path = dir / "in.md";
  auto out_path = dir / "out.txt";
  vesk::test::write_file(in_path, input);
  pid_t pid = fork();
  if (pid == 0) {
    // The new program inherits the redirected streams. The child leaves through _exit, not exit,
    // so that stdio buffers copied from the parent are not flushed a second time.
    if (!freopen(in_path.c_str(), "r", stdin) || !freopen(out_path.c_str(), "w", stdout)) _exit(127);
    execl(PULLDOWN, PULLDOWN, "-e", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return vesk::test::read_file(out_path);
}

// "start..end Name" for each block start (and rule) in pulldown's output.
std::vector<std::string> pulldown_blocks(const std::string& output) {
  // A prefix that ends in an open parenthesis matches whatever arguments follow, so heading
  // levels, fence kinds and list numbers are not compared.
  static const std::array<std::pair<const char*, const char*>, 7> names = {{
      {"Start(Paragraph)", "Paragraph"},
      {"Start(Heading(", "Heading"},
      {"Start(BlockQuote)", "BlockQuote"},
      {"Start(CodeBlock(", "CodeBlock"},
      {"Start(List(", "List"},
      {"Start(Item)", "Item"},
      {"Rule", "Rule"},
  }};
  std::vector<std::string> out;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // The first ": " parts the range from the event: "0..5: Start(Paragraph)" becomes "0..5
    // Paragraph". Lines without one are passed over.
    std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string ev = line.substr(colon + 2);
    for (auto [prefix, name] : names)
      if (ev.rfind(prefix, 0) == 0 && (std::string(prefix) != "Rule" || ev == "Rule"))
        out.push_back(line.substr(0, colon) + " " + name);
  }
  return out;
}

// Must build the same strings in the same order as pulldown_blocks, since the two lists are
// compared as text. HTML blocks and inline events are left out on both sides.
std::vector<std::string> our_blocks(const std::string& markdown) {
  std::vector<std::string> out;
  Parsed p(markdown, Options::commonmark());
  for (const Event& e : p.events) {
    std::string range = std::to_string(e.range.start) + ".." + std::to_string(e.range.end);
    if (e.kind == EventKind::Rule) out.push_back(range + " Rule");
    if (e.kind == EventKind::Start && e.tag != Tag::HtmlBlock &&
        (e.tag == Tag::Paragraph || e.tag == Tag::Heading || e.tag == Tag::BlockQuote || e.tag == Tag::CodeBlock ||
         e.tag == Tag::List || e.tag == Tag::Item))
      out.push_back(range + " " + tag_name(e.tag));
  }
  return out;
}

// One string per list compares count and order at once, and prints one block per line in a failure
// message.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += x + "\n";
  return s;
}

// The list of differences is held to both ways: an example that differs must be on it, and one
// that agrees must not be, so the list cannot go stale.
TEST(CrossCheck, BlockRangesMatchPulldownCmark) {
  if (access(PULLDOWN, X_OK) != 0) GTEST_SKIP() << "pulldown-cmark is not installed";
  std::set<int> allowed;
  std::ifstream list(std::string(vesk::test::source_dir()) + "/tests/markdown/pulldown_differences.txt");
  // std::stoi stops at the first character that is not a digit, so a reason may follow the number;
  // a line with no leading number throws.
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') allowed.insert(std::stoi(line));
  auto examples =
      read_commonmark_examples(std::string(vesk::test::source_dir()) + "/deps/node_modules/commonmark-spec/spec.txt");
  int same = 0, differ = 0;
  for (const Example& ex : examples) {
    std::string theirs = joined(pulldown_blocks(run_pulldown(ex.markdown)));
    std::string ours = joined(our_blocks(ex.markdown));
    if (theirs == ours) {
      ++same;
      EXPECT_FALSE(allowed.count(ex.number)) << "example " << ex.number << " agrees now; take it off the list";
      continue;
    }
    ++differ;
    if (!allowed.count(ex.number))
      ADD_FAILURE() << "example " << ex.number << " (" << ex.section << ")\n--- markdown\n" << ex.markdown
                    << "--- pulldown-cmark\n" << theirs << "--- ours\n" << ours;
  }
  std::cout << "pulldown-cmark cross-check: " << same << " agree, " << differ << " differ (allowed)\n";
}

}  // namespace
}  // namespace md::test
