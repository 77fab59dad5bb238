#include "app/diagnostics/check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/style/tag_runs.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The render time changes from run to run.
std::string without_time(const std::string& report) {
  return std::regex_replace(report, std::regex("render total [0-9]+\\.[0-9] ms"), "render total _ ms");
}

void write_note(const fs::path& path, std::string_view text, std::int64_t age_seconds) {
  test::write_file(path, text);
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

TEST(CheckVault, NoVault) {
  test::ScopedEnv vault("VESK_VAULT", std::nullopt);
  const CheckReply reply = check_vault();
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.text, "no vault\n");
}

TEST(CheckVault, EmptyVault) {
  test::TempDir dir;
  test::ScopedEnv vault("VESK_VAULT", dir.path().string());
  const CheckReply reply = check_vault();
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.text, "\n0 notes, 0 with leftover syntax, render total 0.0 ms\n0 blocks, 0 that don't round-trip\n");
}

TEST(CheckVault, ReportsLeftoverSyntaxNewestFirst) {
  test::TempDir dir;
  // Markers inside code and a code block's "# " line are what the note says, not leftovers.
  write_note(dir / "clean.md",
             "# Title\n\nSome **bold** and `**` in code, [[a link]] and ==marked==.\n\n```sh\n# comment\n```\n", 30);
  write_note(dir / "sub/messy.md",
             "Stray ** stars\n\nan [[open link\n\n\\# not a heading\n\na == b and x ]] y\n", 10);
  write_note(dir / "older.md", "Plain ** again\n", 20);
  write_note(dir / "broken.md", "bad \xFF byte ** here\n", 5);  // not UTF-8: skipped, still counted
  test::write_file(dir / ".hidden/skipped.md", "** hidden\n");

  const std::string report = check_vault_report(dir.path());
  EXPECT_EQ(without_time(report),
            "sub/messy\n"
            "    line 1: **  Stray ** stars\n"
            "    line 2: [[  an [[open link\n"
            "    line 3: #  # not a heading\n"
            "    line 4: ]]  a == b and x ]] y\n"
            "older\n"
            "    line 1: **  Plain ** again\n"
            "\n"
            "4 notes, 2 with leftover syntax, render total _ ms\n"
            "8 blocks, 0 that don't round-trip\n");
}

// Markers inside code are found by byte, after characters of several bytes,
// on a line crowded with code spans; only the plain one at the end counts.
// The crowded line is bounded by the test program's time-out only.
TEST(CheckVault, MarkersAfterCodeOnOneLine) {
  const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  EXPECT_TRUE(check_note("é ü `**` and `==` here\n", theme).reports.empty());
  EXPECT_TRUE(check_note("| a | b |\n|---|---|\n| é `**` | `[[x` |\n", theme).reports.empty());
  const NoteCheck plain = check_note("é `**` then \\*\\* plain\n", theme);
  ASSERT_EQ(plain.reports.size(), 1u);
  EXPECT_EQ(plain.reports[0], "    line 1: **  é \u202f**\u202f then ** plain");

  std::string crowded;
  for (int i = 0; i < 8000; ++i) crowded += "`**` ";
  const NoteCheck c = check_note(crowded + "\\*\\* end\n", theme);
  ASSERT_EQ(c.reports.size(), 1u);
  // The rendered paragraph goes on in new lines (a line keeps MAX_RUNS_PER_LINE
  // runs): the marker is on its last one.
  const std::string last_line = "    line " + std::to_string(8000 * 3 / MAX_RUNS_PER_LINE) + ": **  ";
  EXPECT_TRUE(c.reports[0].starts_with(last_line)) << c.reports[0];
}

TEST(CheckVault, ExcerptIsTheFirstSeventyCharacters) {
  const std::string line = "**" + std::string(40, 'x') + std::string(40, 'y');
  const NoteCheck c = check_note("\\" + line + "\n", theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML)));
  ASSERT_EQ(c.reports.size(), 1u);
  EXPECT_EQ(c.reports[0], "    line 1: **  " + line.substr(0, 70));
}

TEST(CheckVault, BlockWhoseTextIsNotInItsSource) {
  // An entity renders as a character the source does not contain, so the
  // block's first word cannot be found in its slice.
  const NoteCheck c =
      check_note("Intro\n\n&AElig;on here\n", theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML)));
  EXPECT_EQ(c.blocks, 2u);
  EXPECT_EQ(c.bad_blocks, 1u);
  ASSERT_EQ(c.reports.size(), 1u);
  EXPECT_EQ(c.reports[0], "    block at bytes 7..22 doesn't map back to its source");
}

TEST(CheckVault, PunctuationOnlyBlockHasAnEmptyWord) {
  const NoteCheck c = check_note("---\n\n- ...\n\n> ?!\n", theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML)));
  EXPECT_GT(c.blocks, 0u);
  EXPECT_EQ(c.bad_blocks, 0u);
  EXPECT_TRUE(c.reports.empty()) << c.reports[0];
}

TEST(CheckVault, CalloutTitlesLeaveNoSyntax) {
  const NoteCheck c = check_note("> [!tip] **Bold** title with [[Note|a link]] and ==marks==\n> body\n\n"
                                 "> [!note]- [link](http://x) **folded**\n> hidden\n",
                                 theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML)));
  EXPECT_TRUE(c.reports.empty()) << c.reports[0];
  EXPECT_EQ(c.bad_blocks, 0u);
}

TEST(CheckVault, DemoVaultRoundTrips) {
  const std::string report = check_vault_report(test::source_dir() / "demo/vault");
  EXPECT_NE(report.find(", 0 that don't round-trip\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n3 notes, 0 with leftover syntax"), std::string::npos) << report;
}

// spec.txt's examples, tabs written as "→".
std::vector<std::string> commonmark_examples() {
  std::ifstream in(test::source_dir() / "deps/node_modules/commonmark-spec/spec.txt");
  const std::string fence(32, '`');
  std::vector<std::string> out;
  std::string line, markdown;
  enum { Outside, Markdown, Html } state = Outside;
  while (std::getline(in, line)) {
    if (state == Outside && line == fence + " example") {
      state = Markdown;
      markdown.clear();
    } else if (state == Markdown && line == ".") {
      for (std::size_t p; (p = markdown.find("\u2192")) != std::string::npos;) markdown.replace(p, 3, "\t");
      out.push_back(markdown);
      state = Html;
    } else if (state == Markdown) {
      markdown += line + "\n";
    } else if (state == Html && line == fence) {
      state = Outside;
    }
  }
  return out;
}

// Example numbers of the notes whose report has a block line.
std::set<int> notes_with_bad_blocks(const std::string& report) {
  std::set<int> out;
  std::istringstream lines(report);
  int note = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("example ")) note = std::stoi(line.substr(8));
    if (line.starts_with("    block at bytes ")) out.insert(note);
  }
  return out;
}

TEST(CheckVault, CommonMarkExamplesMapBackButForTheCheckBlindSpots) {
  const auto examples = commonmark_examples();
  ASSERT_EQ(examples.size(), 652u);
  test::TempDir dir;
  for (std::size_t i = 0; i < examples.size(); ++i)
    test::write_file(dir / ("example " + std::to_string(i + 1) + ".md"), examples[i]);
  const std::string report = check_vault_report(dir.path());
  EXPECT_NE(report.find("\n652 notes, "), std::string::npos) << report;
  // Every block's range holds its source; these fail only the first-word test,
  // because the rendered text has a word that the source does not spell out:
  const std::set<int> expected = {
      25, 26, 27,                                              // entities and numeric references
      355, 356, 370, 381, 396, 411, 415, 416, 417, 429,        // emphasis inside a word: "foo*bar*"
      480, 481, 526, 538, 570,                                 // text glued to an autolink or a link
      573, 576, 577,                                           // an image shows a destination from its definition
      283,                                                     // an empty item takes no number
  };
  EXPECT_EQ(notes_with_bad_blocks(report), expected) << report;
  EXPECT_NE(report.find("\n818 blocks, 22 that don't round-trip\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace vesk
