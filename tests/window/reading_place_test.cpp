// The reader's place survives what happens around it: jumps to the end, a
// reload from disk, a narrower window, back and forward, leaving an edit, and
// typing a search. Each case runs `vesk-app --script` and compares probes
// taken before and after (within 2 px).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// One "probe" line: the scroll value, the first block at the top and the
// selected block, with their y relative to the visible top.
struct Probe {
  int scroll = 0;
  int first = -1, first_y = 0;
  int current = -1, current_y = 0;
};

struct ScriptLog {
  int status = -1;
  std::vector<std::string> lines;  // stdout without the time column
  std::vector<Probe> probes;
};

std::optional<Probe> parse_probe(const std::string& line) {
  static const std::regex probe(R"(scroll (-?\d+) · first (?:#(\d+) y=(-?\d+)|-) · current (?:#(\d+) y=(-?\d+)|-))");
  std::smatch m;
  if (!std::regex_search(line, m, probe)) return std::nullopt;
  Probe p;
  p.scroll = std::stoi(m[1]);
  if (m[2].matched) p.first = std::stoi(m[2]), p.first_y = std::stoi(m[3]);
  if (m[4].matched) p.current = std::stoi(m[4]), p.current_y = std::stoi(m[5]);
  return p;
}

// Runs the steps against `file` in `dir`; `on_line` sees each log line as it
// is written, so a test can act between two steps (change the file on disk,
// resize the window). GTK must log no warning or critical meanwhile.
ScriptLog run_script(const test::TempDir& dir, std::string_view steps, const std::string& file, std::string_view app_id,
               const std::function<void(const std::string&)>& on_line = {}, const std::string& env = "") {
  test::write_file(dir / "steps.txt", steps);
  const std::string command = "cd '" + dir.path().string() + "' && " + env + " VESK_APP_ID=" + std::string(app_id) +
                              " ASAN_OPTIONS=detect_leaks=0 timeout 90 '" +
                              (test::binary_dir() / "bin/vesk-app").string() + "' --script steps.txt '" + file +
                              "' 2>stderr.txt";
  FILE* p = popen(command.c_str(), "r");
  ScriptLog run;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) {
    std::string line = buf.data();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.size() > 14) line = line.substr(14);
    if (on_line) on_line(line);
    if (line.find("probe") != std::string::npos)
      if (auto probe = parse_probe(line)) run.probes.push_back(*probe);
    run.lines.push_back(line);
  }
  run.status = WEXITSTATUS(pclose(p));
  EXPECT_EQ(test::logged_warnings(test::read_file(dir / "stderr.txt")), std::vector<std::string>{});
  return run;
}

std::string paragraphs(int n, const std::function<std::string(int)>& extra = {}) {
  std::string note = "# A long note\n\n";
  for (int i = 0; i < n; ++i) {
    note += "Paragraph " + std::to_string(i) + " of the note, with words enough to fill a line or two of the reading "
            "column so that it wraps.\n\n";
    if (extra) note += extra(i);
  }
  return note;
}

// Runs an outside command and waits for it.
void shell(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

// The same block at the top, at the same height.
void expect_same_place(const Probe& before, const Probe& after, const std::string& what) {
  EXPECT_EQ(after.first, before.first) << what;
  EXPECT_NEAR(after.first_y, before.first_y, 2) << what;
}

// The heights that "where TEXT" steps reported, in order.
std::vector<int> where_ys(const ScriptLog& run, const std::string& text) {
  const std::string report = "\u201c" + text + "\u201d at y = ";
  std::vector<int> ys;
  for (const auto& l : run.lines)
    if (auto at = l.find(report); at != std::string::npos) ys.push_back(std::stoi(l.substr(at + report.size())));
  return ys;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ReadingPlace, TheEndIsReachedAndLetGoWhenTheReaderMoves) {
  test::TempDir dir;
  // Done tasks at the end are hidden with "h": the cursor stops on the open one.
  const std::string note = paragraphs(200) + "- [ ] open task\n- [x] done one\n- [x] done two\n";
  test::write_file(dir / "note.md", note);
  const ScriptLog run = run_script(dir,
                             "key h\n"
                             "key shift G\n"
                             "settle\n"
                             "probe\n"    // 1: at the end
                             "key g\n"
                             "key g\n"
                             "settle\n"
                             "probe\n"    // 2: at the top, not pulled back to the end
                             "key End\n"
                             "scroll -500\n"
                             "settle\n"
                             "probe\n"    // 3: 500 px above the end
                             "key End\n"
                             "settle\n"
                             "probe\n"    // 4: the end again
                             "key b\n"
                             "settle\n"
                             "probe\n",   // 5: one page up
                             "note.md", "dev.vesk.Test.PlaceEnd");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 5u);
  // Blocks: the heading, 200 paragraphs, then the three tasks.
  const Probe& end = run.probes[0];
  EXPECT_EQ(end.current, 201);
  EXPECT_GT(end.current_y, 0);
  EXPECT_LT(end.current_y, 1040);
  EXPECT_EQ(run.probes[1].current, 0);
  EXPECT_LT(run.probes[1].scroll, 0);  // the top margin lies above the text
  EXPECT_NEAR(run.probes[2].scroll, end.scroll - 500, 2);
  EXPECT_NEAR(run.probes[3].scroll, end.scroll, 2);
  EXPECT_LT(run.probes[4].scroll, end.scroll - 600);
}

// A note of two megabytes is still coming in when G is pressed: the key
// waits for the rest, then the view shows its last blocks and keeps them
// while the lines above are measured.
TEST(ReadingPlace, TheEndOfALargeNoteIsShownWhileItIsMeasured) {
  test::TempDir dir;
  test::write_file(dir / "large.md", paragraphs(20000));
  const ScriptLog run = run_script(dir,
                                   "key shift G\n"
                                   "settle\n"
                                   "wait 1500\n"
                                   "probe\n"
                                   "wait 1500\n"
                                   "probe\n",
                                   "large.md", "dev.vesk.Test.PlaceLarge");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 2u);
  for (const Probe& p : run.probes) {
    EXPECT_GT(p.first, 19980);  // a screen of the last paragraphs, not one from the middle
    EXPECT_EQ(p.current, 20000);
    EXPECT_GT(p.current_y, 0);
    EXPECT_LT(p.current_y, 1011);
  }
  expect_same_place(run.probes[0], run.probes[1], "while measured");
}

// Text changed on disk above and below the reading place, or added above it:
// the reload keeps the block at the top where it was, and the next scroll
// is not undone.
TEST(ReadingPlace, AReloadKeepsThePlaceAndTheNextScroll) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> change;
    int new_blocks_above = 0;
  };
  const std::vector<Case> cases = {
      {"far apart", [](const std::string& s) {
         return replaced(replaced(s, "Paragraph 3 of", "Paragraph 3 (changed on disk) of"), "Paragraph 197 of",
                         "Paragraph 197 (changed) of");
       }},
      {"grown above", [](const std::string& s) { return replaced(s, "Paragraph 3 of", "Paragraph 3 (17 more bytes) of"); }},
      {"new lines above", [](const std::string& s) {
         return replaced(s, "Paragraph 5 of", "A new paragraph.\n\nAnother one.\n\nParagraph 5 of");
       }, 2},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string note = paragraphs(200);
    test::write_file(dir / "note.md", note);
    const ScriptLog run = run_script(dir,
                               "scroll 6000\n"
                               "settle\n"
                               "probe\n"  // before
                               "wait 1500\n"  // the change on disk comes from outside
                               "settle\n"
                               "probe\n"  // after the reload
                               "scroll 100\n"
                               "settle\n"
                               "probe\n",  // the scroll stays
                               "note.md", "dev.vesk.Test.PlaceReload",
                               [&](const std::string& line) {
                                 if (line.starts_with("[3] probe")) test::write_file(dir / "note.md", c.change(note));
                               });
    EXPECT_EQ(run.status, 0) << c.name;
    ASSERT_EQ(run.probes.size(), 3u) << c.name;
    Probe expected = run.probes[0];
    expected.first += c.new_blocks_above;
    expect_same_place(expected, run.probes[1], c.name);
    EXPECT_NEAR(run.probes[2].scroll, run.probes[1].scroll + 100, 2) << c.name;
  }
}

// Narrowing the window rewraps every line and re-renders its tables; the
// block at the top stays at its height through both, and when the window is
// widened again.
TEST(ReadingPlace, ANarrowerWindowKeepsThePlaceInANoteWithTables) {
  test::TempDir dir;
  const std::string table =
      "| Name | Description of the row in many words | Amount | Notes and more notes on the row |\n"
      "|---|---|---|---|\n"
      "| first | a longish description that needs room | 12 | and a note that needs room too |\n"
      "| second | another longish description for it | 345 | one more note that is long enough |\n\n";
  test::write_file(dir / "tables.md", paragraphs(200, [&](int i) { return i % 20 == 10 ? table : std::string(); }));
  const ScriptLog run = run_script(dir,
                             "scroll 6000\n"
                             "settle\n"
                             "probe\n"
                             "wait 2500\n"  // the window is resized from outside
                             "probe\n"
                             "wait 2500\n"
                             "probe\n",
                             "tables.md", "dev.vesk.Test.PlaceResize", [&](const std::string& line) {
                               if (line.starts_with("[3] probe"))
                                 shell("xdotool search --sync --name '^tables.md$' windowsize %1 700 1040");
                               if (line.starts_with("[5] probe"))
                                 shell("xdotool search --sync --name '^tables.md$' windowsize %1 980 1040");
                             });
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 3u);
  expect_same_place(run.probes[0], run.probes[1], "narrowed");
  EXPECT_GT(run.probes[1].scroll, 3000);
  expect_same_place(run.probes[0], run.probes[2], "widened again");
}

// Back and forward between two notes land on the same block at the same
// height, however many times.
TEST(ReadingPlace, BackAndForwardReturnExactly) {
  test::TempDir dir;
  test::write_file(dir / "a.md", paragraphs(120, [](int i) { return i == 60 ? "See [[b|the other note]] here.\n\n" : ""; }));
  test::write_file(dir / "b.md", paragraphs(80));
  std::string steps = "scroll 3000\nsettle\nprobe\nclickon the other note\nsettle\nscroll 1234\nsettle\nprobe\n";
  for (int i = 0; i < 3; ++i) steps += "key ctrl o\nsettle\nprobe\nkey ctrl i\nsettle\nprobe\n";
  const ScriptLog run = run_script(dir, steps, "a.md", "dev.vesk.Test.PlaceHistory", {},
                             "VESK_VAULT='" + dir.path().string() + "'");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 8u);
  const Probe& a = run.probes[0];
  const Probe& b = run.probes[1];
  EXPECT_GT(a.scroll, 2000);
  EXPECT_GT(b.scroll, 1000);
  for (std::size_t trip = 0; trip < 3; ++trip) {
    const std::string what = "round trip " + std::to_string(trip + 1);
    expect_same_place(a, run.probes[2 + 2 * trip], "back, " + what);
    EXPECT_NEAR(run.probes[2 + 2 * trip].scroll, a.scroll, 2) << what;
    expect_same_place(b, run.probes[3 + 2 * trip], "forward, " + what);
    EXPECT_NEAR(run.probes[3 + 2 * trip].scroll, b.scroll, 2) << what;
  }
}

// Editing a block and leaving it, ten times, moves nothing; nor does a click
// that moves the edit to another block.
TEST(ReadingPlace, LeavingAnEditMovesNothing) {
  test::TempDir dir;
  test::write_file(dir / "note.md", paragraphs(60, [](int i) {
                     return i % 10 == 5 ? "## Heading after " + std::to_string(i) + "\n\n" : std::string();
                   }));
  std::string steps = "scroll 1500\nsettle\nclickon Heading after 25\nprobe\n";
  for (int i = 0; i < 10; ++i) steps += "key e\nsettle\nkey Escape\nsettle\n";
  steps += "probe\nclickon Paragraph 27 of\nprobe\n";
  for (int i = 0; i < 10; ++i) steps += "key e\nsettle\nkey Escape\nsettle\n";
  steps +=
      "probe\n"
      "where Paragraph 29 of\n"
      "key e\n"
      "settle\n"
      "clickon Paragraph 29 of\n"
      "settle\n"
      "where Paragraph 29 of\n";
  const ScriptLog run = run_script(dir, steps, "note.md", "dev.vesk.Test.PlaceEdit");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 4u);
  for (std::size_t i : {1u, 3u}) {
    EXPECT_EQ(run.probes[i].current, run.probes[i - 1].current);
    EXPECT_NEAR(run.probes[i].current_y, run.probes[i - 1].current_y, 2) << "after ten edits, probe " << i;
    EXPECT_NEAR(run.probes[i].scroll, run.probes[i - 1].scroll, 2);
  }
  const std::vector<int> ys = where_ys(run, "Paragraph 29 of");
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_NEAR(ys[1], ys[0], 2) << "the clicked line stays at its height";
}

// A whole-note edit of a CRLF note shows the block's first line where it was
// and, left, lands back on the caret's block at the same height.
TEST(ReadingPlace, AWholeNoteEditOfACrlfNoteKeepsTheCaretsBlockInPlace) {
  test::TempDir dir;
  std::string note = paragraphs(120);
  std::string crlf;
  for (char c : note) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  test::write_file(dir / "crlf.md", crlf);
  const ScriptLog run = run_script(dir,
                             "scroll 4800\n"
                             "settle\n"
                             "clickon Paragraph 80 of\n"
                             "probe\n"
                             "where Paragraph 80 of\n"
                             "key ctrl e\n"
                             "settle\n"
                             "where Paragraph 80 of\n"
                             "key Escape\n"
                             "settle\n"
                             "probe\n",
                             "crlf.md", "dev.vesk.Test.PlaceCrlf");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 2u);
  EXPECT_EQ(run.probes[0].current, 81);
  EXPECT_EQ(run.probes[1].current, 81);
  EXPECT_NEAR(run.probes[1].current_y, run.probes[0].current_y, 2) << "left";
  const std::vector<int> ys = where_ys(run, "Paragraph 80 of");
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_NEAR(ys[1], ys[0], 2) << "the source shows the line where the block was";
  EXPECT_EQ(test::read_file(dir / "crlf.md"), crlf);
}

// Typing a query letter by letter leaves a view that already shows a match still.
TEST(ReadingPlace, TypingAFindQueryDoesNotCreep) {
  test::TempDir dir;
  test::write_file(dir / "find.md", paragraphs(120));
  const ScriptLog run = run_script(dir,
                             "scroll 3000\n"
                             "settle\n"
                             "key slash\n"
                             "probe\n"
                             "wait 3000\n"  // the query is typed from outside
                             "probe\n",
                             "find.md", "dev.vesk.Test.PlaceFind", [&](const std::string& line) {
                               if (line.starts_with("[4] probe"))
                                 shell("xdotool search --sync --name '^find.md$' windowfocus --sync %1 type --delay 120 "
                                       "'words enough'");
                             });
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.probes.size(), 2u);
  EXPECT_EQ(run.probes[1].scroll, run.probes[0].scroll);
}

}  // namespace
}  // namespace vesk
