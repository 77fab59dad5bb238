// `vesk-app --script STEPS FILE` run as a program: its log, its screenshots
// and its end.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <climits>
#include <cstdio>
#include <regex>
#include <sstream>
#include <vector>

#include "app/style/theme.hpp"
#include "support/test_support.hpp"
#include "window/screenshot.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::first_lit_row;
using test::Image;
using test::lit_columns;

struct ScriptOutput {
  int status = -1;
  std::vector<std::string> lines;  // stdout, time column removed
};

// Runs the steps against the note in `dir` (also the working directory).
ScriptOutput run_script(const test::TempDir& dir, std::string_view steps, std::string_view note, std::string_view app_id,
               const std::string& env = "", const std::string& file = "note.md") {
  test::write_file(dir / "steps.txt", steps);
  test::write_file(dir / file, note);
  const std::string command = "cd '" + dir.path().string() + "' && " + env + " VESK_APP_ID=" + std::string(app_id) +
                              " ASAN_OPTIONS=detect_leaks=0 timeout 60 '" +
                              (test::binary_dir() / "bin/vesk-app").string() +
                              "' --script steps.txt '" + file + "' 2>stderr.txt";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  ScriptOutput run;
  run.status = WEXITSTATUS(pclose(p));
  std::istringstream lines(out);
  const std::regex time(R"(^[ 0-9]{6}[0-9]\.[0-9] ms  )");
  for (std::string line; std::getline(lines, line);) {
    // A logged text may hold line breaks (the caret's context does).
    if (!std::regex_search(line, time) && !run.lines.empty()) {
      run.lines.back() += "\n" + line;
      continue;
    }
    EXPECT_TRUE(std::regex_search(line, time)) << line;
    run.lines.push_back(line.size() > 14 ? line.substr(14) : line);
  }
  // Nothing GTK complains about is drawn right.
  EXPECT_EQ(test::logged_warnings(test::read_file(dir / "stderr.txt")), std::vector<std::string>{});
  return run;
}

std::string logged(std::string_view label, std::string_view message) {
  std::string l(label);
  if (g_utf8_strlen(l.c_str(), -1) < 28) l.append(28 - g_utf8_strlen(l.c_str(), -1), ' ');
  return l + " " + std::string(message);
}

bool is_scroll_line(const std::string& line) { return line.find(" scroll \u2192 ") != std::string::npos; }

std::string long_note() {
  std::string note = "# A long garden heading line\n\nSome **bold** text.\n\n";
  for (int i = 0; i < 80; ++i) note += "Paragraph " + std::to_string(i) + " of the long note.\n\n";
  return note;
}

TEST(ScriptRun, EveryStepKindIsLogged) {
  test::TempDir dir;
  const ScriptOutput run = run_script(dir,
                             "# every kind of step\n"
                             "\n"
                             "key NoSuchKey\n"
                             "key ctrl k\n"
                             "type hi\n"
                             "wait +50\n"
                             "click 10 10\n"
                             "click 10 10 2\n"
                             "click 10\n"
                             "clickon 2 Paragraph 3\n"
                             "clickon Missing words\n"
                             "where Paragraph 1 \n"
                             "where Nowhere\n"
                             "tags bold\n"
                             "tags Nowhere\n"
                             "probe\n"
                             "caret\n"
                             "frobnicate now\n"
                             "scroll 40\n"
                             "wait\n"
                             "wait 0\n"
                             "settle\n"
                             "shot home\n",
                             long_note(), "dev.vesk.Test.ScriptKinds");
  EXPECT_EQ(run.status, 0);

  std::vector<std::string> lines, scrolls;
  for (const auto& l : run.lines) (is_scroll_line(l) ? scrolls : lines).push_back(l);
  const std::vector<std::string> expected = {
      logged("[1] key NoSuchKey", "no key named NoSuchKey"),
      logged("[9] clickon Missing words", "\u201cMissing words\u201d not on screen"),
      logged("[10] where Paragraph 1", "\u201cParagraph 1\u201d at y = Y"),
      logged("[11] where Nowhere", "\u201cNowhere\u201d not found"),
      // The double click on Paragraph 3 edits it; the rest of the note is locked.
      logged("[12] tags bold", "\u201cbold\u201d: body strong gap locked"),
      logged("[13] tags Nowhere", "\u201cNowhere\u201d not found"),
      logged("[14] probe", "scroll Y \u00b7 first #0 y=Y \u00b7 current #5 y=Y \u00b7 edit y=Y"),
      logged("[15] caret", "2 of the long note.\n|Paragraph 3 of the l"),
      logged("[16] frobnicate now", "unknown step frobnicate"),
      logged("[21] shot home", "shot ./home.png"),
      logged("", "done"),
  };
  std::vector<std::string> numbers_hidden;
  for (const auto& l : lines) numbers_hidden.push_back(std::regex_replace(l, std::regex("(y = |y=|scroll )-?[0-9]+"), "$1Y"));
  EXPECT_EQ(numbers_hidden.size(), expected.size());
  for (std::size_t i = 0; i < std::min(expected.size(), numbers_hidden.size()); ++i)
    EXPECT_EQ(numbers_hidden[i], expected[i]);

  // The scroll step moves the view by 40 pixels from the top.
  const auto moved = std::find_if(scrolls.begin(), scrolls.end(), [](const std::string& l) {
    return l.starts_with("[17] scroll 40 ") && l.find("scroll \u2192 40   (page ") != std::string::npos;
  });
  EXPECT_NE(moved, scrolls.end()) << (scrolls.empty() ? "no scroll lines" : scrolls.back());

  // No VESK_SHOTS: the working directory; no scale: the window's own size.
  GError* error = nullptr;
  GdkTexture* shot = gdk_texture_new_from_filename((dir / "home.png").c_str(), &error);
  ASSERT_TRUE(shot) << error->message;
  EXPECT_EQ(gdk_texture_get_width(shot), 980);
  EXPECT_EQ(gdk_texture_get_height(shot), 1040);
  g_object_unref(shot);
}

TEST(ScriptRun, CommentsOnlyEndWithDone) {
  test::TempDir dir;
  const ScriptOutput run = run_script(dir, "# nothing to do\n\n   \n", "# Note\n", "dev.vesk.Test.ScriptEmpty");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> lines;
  for (const auto& l : run.lines)
    if (!is_scroll_line(l)) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{logged("", "done")}));
}

TEST(ScriptRun, KeysAndClicksMoveTheBlockCursor) {
  test::TempDir dir;
  const ScriptOutput run = run_script(dir,
                                      "key j\n"
                                      "key Down\n"
                                      "probe\n"
                                      "key shift G\n"
                                      "settle\n"
                                      "probe\n"
                                      "key g\n"
                                      "key g\n"
                                      "probe\n"
                                      "clickon Paragraph 5\n"
                                      "key Escape\n"
                                      "probe\n",
                                      long_note(), "dev.vesk.Test.ScriptKeys");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> currents;
  for (const auto& l : run.lines)
    if (auto at = l.find("current #"); at != std::string::npos && l.find("probe") != std::string::npos)
      currents.push_back(l.substr(at + 9, l.find(' ', at + 9) - at - 9));
  // Blocks: the heading, the bold line, then paragraph i at i + 2.
  EXPECT_EQ(currents, (std::vector<std::string>{"2", "81", "0", "7"}));
}

// A double click on a block's first letter, then typing: the text lands
// before that letter, after the block's markup, for every kind of block.
TEST(ScriptRun, ADoubleClickPutsTheCaretBeforeTheClickedCharacter) {
  struct Case {
    const char* block;    // its source
    const char* clicked;  // the first occurrence in the rendered note
    const char* typed;    // the source after typing "@"
  } cases[] = {
      {"## Title here", "Title", "## @Title here"},
      {"> quoted words", "quoted", "> @quoted words"},
      {"```python\nprint(1)\n```", "print", "```python\n@print(1)\n```"},
      {"| Head | Other |\n|------|-------|\n| cell | more |\n| Zed | last |", "cell",
       "| Head | Other |\n|------|-------|\n| @cell | more |\n| Zed | last |"},
      {"| Left | Right |\n|---|---|\n| x | y |", "Left", "| @Left | Right |\n|---|---|\n| x | y |"},
      {"- [ ] taskword", "taskword", "- [ ] @taskword"},
      {"1. first item", "first", "1. @first item"},
      {"Some **bold** text", "bold", "Some **@bold** text"},
      {"Plain prose", "prose", "Plain @prose"},
  };
  std::string note, steps, expected;
  for (const auto& c : cases) {
    note += std::string(c.block) + "\n\n";
    expected += std::string(c.typed) + "\n\n";
    steps += std::string("clickon 2 ") + c.clicked + "\ntype @\nkey Escape\n";
  }
  test::TempDir dir;
  const ScriptOutput run = run_script(dir, steps, note, "dev.vesk.Test.ScriptCaret");
  EXPECT_EQ(run.status, 0);
  for (const auto& l : run.lines) EXPECT_EQ(l.find("not on screen"), std::string::npos) << l;
  EXPECT_EQ(test::read_file(dir / "note.md"), expected);
}

// A vault reached through a symbolic link: from Sub/y.md, a "../" link is
// drawn as a link (not unresolved) and a click opens the note at the root.
TEST(ScriptRun, ClickedParentLinkInALinkedVaultOpensTheNote) {
  test::TempDir dir;
  const fs::path real = fs::canonical(dir.path()) / "notes-real";
  test::write_file(real / "Plan.md", "# Plan\n\nThe plan itself.\n");
  fs::create_symlink(real, dir / "Notes");
  const ScriptOutput run = run_script(dir,
                                      "tags Plan wiki\n"
                                      "tags Plan md\n"
                                      "clickon Plan md\n"
                                      "settle\n"
                                      "where The plan itself\n",
                                      "[[../Plan|Plan wiki]] and [Plan md](../Plan.md)\n", "dev.vesk.Test.LinkedVault",
                                      "VESK_VAULT='" + (dir / "Notes").string() + "'", "Notes/Sub/y.md");
  EXPECT_EQ(run.status, 0);
  std::string all;
  for (const auto& l : run.lines) all += l + "\n";
  EXPECT_EQ(all.find("unresolved"), std::string::npos) << all;
  for (const char* link : {"\u201cPlan wiki\u201d: body wikilink", "\u201cPlan md\u201d: body wikilink"})
    EXPECT_NE(all.find(link), std::string::npos) << link << "\n" << all;
  EXPECT_NE(all.find("\u201cThe plan itself\u201d at y = "), std::string::npos) << all;
  EXPECT_EQ(all.find("outside the vault"), std::string::npos) << all;
}

int where_y(const ScriptOutput& run, std::string_view text) {
  const std::string key = "\u201c" + std::string(text) + "\u201d at y = ";
  for (const auto& l : run.lines)
    if (auto at = l.find(key); at != std::string::npos) return std::stoi(l.substr(at + key.size()));
  ADD_FAILURE() << "no position of " << text;
  return 0;
}

TEST(ScriptRun, ShotAtScaleTwoShowsTheNote) {
  test::TempDir dir;
  fs::create_directories(dir / "shots");
  const ScriptOutput run = run_script(dir,
                             "where Garden\n"
                             "where Body of the callout\n"
                             "where Ticked task\n"
                             "where Open task\n"
                             "where return\n"
                             "shot big\n",
                             "# Garden\n"
                             "\n"
                             "Some **bold** text.\n"
                             "\n"
                             "> [!tip] A callout\n"
                             "> Body of the callout.\n"
                             "\n"
                             "- [x] Ticked task\n"
                             "- [ ] Open task\n"
                             "\n"
                             "```python\n"
                             "def f():\n"
                             "    return 1\n"
                             "```\n",
                             "dev.vesk.Test.ScriptShot", "VESK_SHOTS=shots VESK_SHOT_SCALE=2");
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), logged("", "done"));
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), logged("[6] shot big", "shot shots/big.png")),
            run.lines.end());

  const Image image(dir / "shots/big.png");
  EXPECT_EQ(image.width(), 2 * 980);
  EXPECT_EQ(image.height(), 2 * 1040);

  // Rows of the image around a line of text: scale 2, the view at the window's top.
  const auto band = [](int y) { return std::make_pair(2 * y, 2 * (y + 18)); };
  const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  ASSERT_EQ(theme.accent, "#d42a3a");

  // Right of the text, inside the boxes (between the view's side margins).
  const int box0 = 2 * 600, box1 = 2 * 800, box_area = (box1 - box0) * 36;

  const auto [callout0, callout1] = band(where_y(run, "Body of the callout"));
  EXPECT_EQ(image.count(theme.surface, callout0, callout1, box0, box1), box_area);  // the box
  EXPECT_GT(image.count(theme.cyan, callout0, callout1), 50);       // the bar of a tip
  EXPECT_GT(image.count(theme.text, callout0, callout1), 50);       // the body text

  const auto [ticked0, ticked1] = band(where_y(run, "Ticked task"));
  EXPECT_GT(image.count(theme.accent, ticked0, ticked1), 300);  // the filled box
  const auto [open0, open1] = band(where_y(run, "Open task"));
  EXPECT_EQ(image.count(theme.accent, open0, open1), 0);  // an open box is an outline
  EXPECT_GT(image.count(theme.text_dim, open0, open1), 50);

  const auto [code0, code1] = band(where_y(run, "return"));
  EXPECT_EQ(image.count(theme.surface, code0, code1, box0, box1), box_area);

  // The heading has no box; below the note there is only the background.
  const auto [plain0, plain1] = band(where_y(run, "Garden"));
  EXPECT_EQ(image.count(theme.bg, plain0, plain1, box0, box1), box_area);
  EXPECT_EQ(image.count(theme.bg, 2 * 700, 2 * 900), 2 * 980 * 2 * 200);
}


// Each note's probed words must be painted where the view says they are:
// drawing the boxes once laid lines out with the wrong style (the heading's
// font, blank code lines grown to 50 pixels), so text ran out of its box.
TEST(ScriptRun, TextIsPaintedWhereItIsLaidOut) {
  std::string code_after_headings;
  std::vector<std::string> words;
  for (int n = 1; n <= 3; ++n) {
    const std::string k = std::to_string(n);
    code_after_headings += "#### H" + k + "\n```js\nconst k" + k + " = " + k + ";\n\nasync function m" + k +
                           "() {\n  return m" + k + "x;\n}\n```\n";
    for (std::string w : {"const k", "async function m", "return m"}) words.push_back(w + k);
  }
  const struct {
    std::string note;
    std::vector<std::string> words;
  } cases[] = {
      {code_after_headings, words},
      {"## Setup\n\n```\nplain one\nplain two\n\nplain three\n```\n\n### Next\n\n```\nplain four\n\n\nplain "
       "five\n```\n\n> [!tip] Title\n> ```js\n> let inside = 1;\n>\n> let after = 2;\n> ```\n\nLast words\n",
       {"plain one", "plain two", "plain three", "plain four", "plain five", "let inside", "let after", "Last words"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    test::TempDir dir;
    std::string steps;
    for (const auto& w : c.words) steps += "where " + w + "\n";
    steps += "shot s\n";
    const ScriptOutput run =
        run_script(dir, steps, c.note, "dev.vesk.Test.ScriptLaidOut" + std::to_string(index++));
    ASSERT_EQ(run.status, 0);
    const Image image(dir / "s.png");
    const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
    for (const auto& w : c.words) {
      const int y = where_y(run, w);
      // The word's glyphs start a few pixels below its line's top, left of
      // the code label, inside its box when it has one.
      EXPECT_LE(first_lit_row(image, y, y + 40, 150, 700) - y, 6) << w << " at y = " << y;
      if (w.starts_with("Last")) continue;
      EXPECT_EQ(image.count(theme.surface, y + 8, y + 9, 760, 800), 40) << w << " outside its box";
    }
  }
}


// Lists, tasks and code inside a callout sit inside its box, clear of its
// bar; a table inside a folded callout draws nothing; a line kept inside a
// list item starts under the item's text.
TEST(ScriptRun, NestedContentStaysInsideItsCallout) {
  test::TempDir dir;
  const ScriptOutput run = run_script(dir,
                                      "where open task\n"
                                      "where done task\n"
                                      "where bullet in\n"
                                      "where let inside\n"
                                      "where cell c1\n"
                                      "where item one\n"
                                      "where kept second\n"
                                      "shot s\n",
                                      "> [!tip] Title\n"
                                      "> - [ ] open task\n"
                                      "> - [x] done task\n"
                                      "> - bullet in callout\n"
                                      ">\n"
                                      "> ```js\n"
                                      "> let inside = 1;\n"
                                      "> ```\n"
                                      ">\n"
                                      "> | head | b |\n"
                                      "> |---|---|\n"
                                      "> | cell c1 | c2 |\n"
                                      "\n"
                                      "- item one\n"
                                      "  kept second line\n"
                                      "\n"
                                      "> [!note]- Folded\n"
                                      "> | a | b |\n"
                                      "> |---|---|\n"
                                      "> | 1 | 2 |\n"
                                      "> | 3 | 4 |\n"
                                      "\n"
                                      "After\n",
                                      "dev.vesk.Test.ScriptNested");
  ASSERT_EQ(run.status, 0);
  const Image image(dir / "s.png");
  const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  const int lm = 143;  // the reading margin of a 980-pixel view at 100 %
  for (std::string_view w : {"open task", "done task", "bullet in", "let inside", "cell c1"}) {
    SCOPED_TRACE(w);
    const int y = where_y(run, w);
    // The bar runs unbroken past the line; nothing else is drawn near it.
    EXPECT_EQ(image.count(theme.cyan, y, y + 18, lm, lm + 2), 2 * 18);
    EXPECT_EQ(first_lit_row(image, y - 4, y + 22, lm + 2, lm + 16), y + 22);
    EXPECT_LT(first_lit_row(image, y, y + 18, lm + 16, lm + 200), y + 18);  // the line's own text
  }
  // The task boxes are drawn, inside the callout.
  EXPECT_GT(image.count(theme.accent, where_y(run, "done task"), where_y(run, "done task") + 18, lm + 16, lm + 40), 50);
  // Nothing of the folded table anywhere in the view, its left margin included.
  EXPECT_EQ(image.count(theme.rule, 0, 1000, 0, lm), 0);
  // The kept line starts where the item's text does, right of its bullet.
  const auto first_lit_column = [&](int y) {
    for (int x = 0; x < image.width(); ++x)
      if (first_lit_row(image, y, y + 18, x, x + 1) < y + 18) return x;
    return image.width();
  };
  const int bullet = first_lit_column(where_y(run, "item one"));
  const int kept = first_lit_column(where_y(run, "kept second"));
  EXPECT_GT(kept - bullet, 20);
  EXPECT_LT(std::abs(kept - (lm + 30)), 4);
}

// A table whose long word and settled columns kept more than the window
// ran past its right edge, where notes never scroll: "last words here" showed
// as "last words". Its widest column now gives the rest, and the table ends
// inside the window's 28-pixel margin.
TEST(ScriptRun, AWideTableEndsInsideTheWindow) {
  test::TempDir dir;
  const std::string word = "Supercalifragilisticexpialidocious_configuration_block_width";
  const ScriptOutput run = run_script(dir,
                                      "where Description\n"
                                      "where After the table\n"
                                      "where last words here\n"
                                      "shot s\n",
                                      "# Wide table\n\n| " + word +
                                          " | Description | c3 | c4 | c5 | c6 | c7 |\n"
                                          "|---|---|---|---|---|---|---|\n"
                                          "| a | This is a long sentence that describes the second column in many "
                                          "words so it wraps a lot and ends with last words here | value three | "
                                          "value four | value five | value six | value seven |\n"
                                          "| b | short | x | y | z | w | last words here |\n\nAfter the table.\n",
                                      "dev.vesk.Test.ScriptWideTable");
  ASSERT_EQ(run.status, 0);
  const Image image(dir / "s.png");
  const int top = where_y(run, "Description"), bottom = where_y(run, "After the table");
  ASSERT_GT(bottom - top, 100);
  // Nothing of the table in the window's right margin; its last column
  // reaches close to it (the text and the rules under the rows).
  EXPECT_EQ(lit_columns(image, top, bottom, 980 - 28).first, 980);
  const auto [left, right] = lit_columns(image, top, bottom);
  EXPECT_EQ(left, 28);
  EXPECT_GT(right, 980 - 28 - 20);
  // The last row's last cell is one line: its words stand on the row's line.
  const int last = where_y(run, "last words here");
  EXPECT_GT(lit_columns(image, last, last + 16, 980 - 150).first, 980 - 150);
}

// The view draws only what is near the screen; a box whose start was
// scrolled far above the view still fills the part on screen, and task boxes
// far down the note are drawn once they are scrolled to.
TEST(ScriptRun, BoxesAndTaskBoxesFarDownAreDrawn) {
  test::TempDir dir;
  std::string note = "# Top\n\n```python\n";
  for (int i = 0; i < 80; ++i) note += "x = " + std::to_string(i) + "\n";
  note += "```\n\n";
  for (int i = 0; i < 60; ++i) note += "Paragraph " + std::to_string(i) + " of the note.\n\n";
  note += "- [x] done far down\n- [ ] open far down\n\n";
  for (int i = 0; i < 30; ++i) note += "Tail " + std::to_string(i) + ".\n\n";
  const ScriptOutput run = run_script(dir,
                                      "scroll 900\n"
                                      "where x = 60\n"
                                      "shot code\n"
                                      "scroll 2200\n"
                                      "where done far down\n"
                                      "where open far down\n"
                                      "shot tasks\n",
                                      note, "dev.vesk.Test.ScriptFarDown");
  ASSERT_EQ(run.status, 0);
  const Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  const int lm = 143;  // the reading margin of a 980-pixel view at 100 %
  const Image code(dir / "code.png");
  const int x60 = where_y(run, "x = 60");
  ASSERT_GT(x60, 0);
  // The box's left padding, clear of the text, is filled on the probed line.
  EXPECT_EQ(code.count(theme.surface, x60, x60 + 14, lm + 2, lm + 12), 14 * 10);
  const Image tasks(dir / "tasks.png");
  const int done = where_y(run, "done far down"), open = where_y(run, "open far down");
  ASSERT_GT(done, 0);
  EXPECT_GT(tasks.count(theme.accent, done, done + 18, lm, lm + 24), 50);
  EXPECT_GT(tasks.count(theme.text_dim, open, open + 18, lm, lm + 24), 30);
}

}  // namespace
}  // namespace vesk
