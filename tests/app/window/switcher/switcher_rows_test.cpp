// Which rows the switcher lists for a query and a mode, in which order, and
// which one is selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/switcher/commands.hpp"
#include "app/window/switcher/switcher_rows.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Notes named `names`, newest first.
NoteChoices notes(std::initializer_list<std::string> names) {
  std::vector<NoteEntry> out;
  // A name may hold folders: "a/p" becomes "/v/a/p.md", and the name the switcher matches stays
  // "a/p".
  for (const auto& n : names) out.push_back({fs::path("/v") / (n + ".md"), n, {}});
  return note_choices(std::move(out));
}

// The notes stay unset, which stands for having no vault. A test that sets them stores a pointer
// to its own NoteChoices, which must live until plan_switcher has returned.
SwitcherInputs inputs(std::string_view query, SwitcherMode mode) {
  SwitcherInputs in;
  in.query = query;
  in.mode = mode;
  in.accent = "#aa0000";
  in.faint = "#777777";
  return in;
}

// One line per row: "== Header", or the row's kind letter and its payload.
std::vector<std::string> describe(const SwitcherPlan& plan) {
  // A note is shown by its file name alone, so "Inbox/Scratch" reads "note Scratch", and the blank
  // template, which has no path, reads "-". The last branch takes whatever is left to be a
  // command: std::get throws if a new kind of row is added without a branch here.
  std::vector<std::string> out;
  for (const auto& item : plan.items) {
    const auto& v = item.row.value;
    if (std::holds_alternative<SwitcherRow::Header>(v))
      out.push_back("== " + item.text);
    else if (const auto* n = std::get_if<SwitcherRow::Note>(&v))
      out.push_back("note " + n->path.stem().string());
    else if (const auto* nn = std::get_if<SwitcherRow::NewNote>(&v))
      out.push_back("new " + nn->title);
    else if (const auto* t = std::get_if<SwitcherRow::Template>(&v))
      out.push_back("template " + (t->path ? t->path->stem().string() : std::string("-")));
    else if (const auto* h = std::get_if<SwitcherRow::Heading>(&v))
      out.push_back("heading " + std::to_string(h->offset) + " " + item.kind);
    else
      out.push_back("command " + std::to_string(int(std::get<SwitcherRow::Command>(v).id)));
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(SwitcherRows, EverythingWithAnEmptyQueryListsRecentNotesThenEveryCommand) {
  SwitcherInputs in = inputs("", SwitcherMode::Everything);
  const NoteChoices listed = notes({"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"});
  in.notes = &listed;
  // The heading is there to be left out: with an empty query this mode lists no headings.
  in.headings = {{"Intro", 0, 1}};
  const SwitcherPlan plan = plan_switcher(in);
  Lines expected{"== Recent notes"};
  // Ten notes go in and eight come out, the newest ones.
  for (int i = 0; i < 8; ++i) expected.push_back("note n" + std::to_string(i));
  expected.push_back("== Commands");
  for (int i = 0; i < 22; ++i) expected.push_back("command " + std::to_string(i));
  EXPECT_EQ(describe(plan), expected);
  // Row 0 is a header, which cannot be selected, so the first note is row 1.
  EXPECT_EQ(plan.selected, 1u);
  // The recent notes take 9 rows with their header and the commands' header takes one more, so
  // command 20 is at 9 + 1 + 20 = 30.
  EXPECT_EQ(plan.items[9 + 1 + 20].kind, "ctrl ,");
  // Command 11 has no shortcut to show.
  EXPECT_EQ(plan.items[9 + 1 + 11].kind, "");
}

TEST(SwitcherRows, ManyMatchesListFortyBestFirstAndEqualScoresStayNewestFirst) {
  SwitcherInputs in = inputs("plan", SwitcherMode::Notes);
  std::vector<NoteEntry> all;
  for (int i = 0; i < 60; ++i) {
    // Every third note has a shorter name, which scores one point higher.
    const std::string name = (i % 3 == 0 ? "plan" : "plan-long-name-") + std::to_string(i);
    all.push_back({fs::path("/v") / (name + ".md"), name, {}});
  }
  const NoteChoices listed = note_choices(all);
  in.notes = &listed;
  const SwitcherPlan plan = plan_switcher(in);
  const Lines rows = describe(plan);
  ASSERT_EQ(rows.size(), 43u);  // header, 40 notes, then the new-note row: no note is named "plan"
  EXPECT_EQ(rows[0], "== Notes");
  Lines expected;
  // The 20 short names, plan0 to plan57, come first. The long ones fill the other 20 places, from
  // plan-long-name-1 to plan-long-name-29, and the rest are cut off.
  for (int i = 0; i < 60; i += 3) expected.push_back("note plan" + std::to_string(i));
  for (int i = 0; i < 60 && expected.size() < 40; ++i)
    if (i % 3) expected.push_back("note plan-long-name-" + std::to_string(i));
  EXPECT_EQ(Lines(rows.begin() + 1, rows.begin() + 41), expected);
  // The limit of forty is for notes only; the new-note row comes on top of it.
  EXPECT_EQ(rows.back(), "new plan");
  EXPECT_EQ(plan.selected, 1u);
}

TEST(SwitcherRows, TheNewNoteRowIsOfferedOnlyForAnUnknownTitle) {
  struct Case {
    const char* query;
    bool offered;
  } cases[] = {
      {"Idea", true},
      {"  Idea.md  ", true},
      {"PROJECTS/PLAN", false},  // a whole name, in any case
      {"PLAN", false},           // only the last part
      {"work/", false},          // a folder
      {"   ", false},
      {".md", false},
  };
  for (const auto& c : cases) {
    SwitcherInputs in = inputs(c.query, SwitcherMode::Notes);
    const NoteChoices listed = notes({"projects/plan", "Meeting"});
    in.notes = &listed;
    const SwitcherPlan plan = plan_switcher(in);
    // When the row is offered it is the last one, right below its "New" header, so looking at the
    // end of the list is enough.
    const bool offered = std::holds_alternative<SwitcherRow::NewNote>(plan.items.back().row.value);
    EXPECT_EQ(offered, c.offered) << c.query;
    if (offered) {
      EXPECT_EQ(plan.items[plan.items.size() - 2].text, "New");
      // Spaces around the query are trimmed, but a typed ".md" stays in the title.
      EXPECT_EQ(std::get<SwitcherRow::NewNote>(plan.items.back().row.value).title,
                std::string(c.query).find(".md") != std::string::npos ? "Idea.md" : "Idea");
    }
  }
}

// A note's file name, ".md" and all, finds the note (as on the command
// line), rather than offering to create a second one.
TEST(SwitcherRows, AFileNameWithItsExtensionFindsTheNote) {
  // The extension may be repeated, have spaces around it or follow a folder, and case does not
  // matter.
  for (const char* query : {"Scratch.md", "scratch.md.md", " Scratch.md ", "Inbox/Scratch.md"}) {
    SwitcherInputs in = inputs(query, SwitcherMode::Notes);
    const NoteChoices listed = notes({"Inbox/Scratch", "Other"});
    in.notes = &listed;
    const SwitcherPlan plan = plan_switcher(in);
    // The whole list is compared, so a "New" section would fail the test as well.
    EXPECT_EQ(describe(plan), (Lines{"== Notes", "note Scratch"})) << query;
    EXPECT_EQ(plan.selected, 1u) << query;
  }
  // Only the extension is dropped: "md" elsewhere in the query still counts.
  SwitcherInputs in = inputs("mdx", SwitcherMode::Notes);
  // "mdx notes" matches the query but is not named "mdx", so the new note is offered beside it.
  const NoteChoices mdx = notes({"mdx notes", "Other"});
  in.notes = &mdx;
  EXPECT_EQ(describe(plan_switcher(in)), (Lines{"== Notes", "note mdx notes", "== New", "new mdx"}));
}

TEST(SwitcherRows, TheNewNoteRowShowsTheTrimmedQueryEscapedAndIsSelectedOnlyAlone) {
  SwitcherInputs in = inputs(" a<b ", SwitcherMode::Notes);
  const NoteChoices listed = notes({"x"});
  in.notes = &listed;
  SwitcherPlan plan = plan_switcher(in);
  // The row carries the title as typed, without the outer spaces. Only the text on display is
  // escaped, so the note is not named "a&lt;b".
  EXPECT_EQ(describe(plan), (Lines{"== New", "new a<b"}));
  EXPECT_EQ(plan.items[1].text, "Create note <b>a&lt;b</b>");
  EXPECT_EQ(plan.selected, 1u);

  // Neither name has a "2" in it, so both notes drop out and the new-note row is again the only
  // one to select.
  in.query = "x2";
  const NoteChoices two = notes({"ax", "x"});
  in.notes = &two;
  plan = plan_switcher(in);
  EXPECT_EQ(describe(plan), (Lines{"== New", "new x2"}));
  // Now both notes match. "x" is the whole of one name and scores above the newer "ax", so it is
  // listed first and selected.
  in.query = "x";
  in.mode = SwitcherMode::Everything;
  plan = plan_switcher(in);
  // The best-scoring row wins, whatever its section.
  EXPECT_EQ(describe(plan)[1], "note x");
  EXPECT_EQ(plan.selected, 1u);
}

// Spaces are not an empty query: the header is "Notes", not "Recent notes", and the notes are
// ranked by score. "short" and "tiny" tie although one is a letter longer, so they stay newest
// first; only the long name falls behind.
TEST(SwitcherRows, SpacesMatchEveryNoteShorterNamesFirst) {
  SwitcherInputs in = inputs("  ", SwitcherMode::Notes);
  const NoteChoices listed = notes({"a-rather-long-name", "short", "tiny"});
  in.notes = &listed;
  const SwitcherPlan plan = plan_switcher(in);
  EXPECT_EQ(describe(plan), (Lines{"== Notes", "note short", "note tiny", "note a-rather-long-name"}));
  EXPECT_EQ(plan.selected, 1u);
}

TEST(SwitcherRows, HeadingsKeepDocumentOrderInTheOutlineAndAreIndented) {
  SwitcherInputs in = inputs("", SwitcherMode::Headings);
  // Each level below the first adds two spaces, so level 3 gets four. Level 0 gets none, the same
  // as level 1, and must not lead to a negative count.
  in.headings = {{"Top", 0, 1}, {"Sub & more", 10, 2}, {"Deep", 30, 3}, {"Zero", 40, 0}};
  SwitcherPlan plan = plan_switcher(in);
  EXPECT_EQ(describe(plan), (Lines{"== In this note", "heading 0 h1", "heading 10 h2", "heading 30 h3", "heading 40 h0"}));
  EXPECT_EQ(plan.items[2].text, "  Sub &amp; more");
  EXPECT_EQ(plan.items[3].text, "    Deep");
  EXPECT_EQ(plan.items[4].text, "Zero");
  EXPECT_EQ(plan.selected, 1u);

  in.query = "zzz";
  plan = plan_switcher(in);
  EXPECT_EQ(describe(plan), Lines{"== No matches"});
  // The only row left is a header, so nothing is selected. Code that uses the selection must allow
  // for it being empty.
  EXPECT_FALSE(plan.selected);
}

TEST(SwitcherRows, EverythingWithAQueryOrdersHeadingsByScoreAndCommandsByTable) {
  SwitcherInputs in = inputs("re", SwitcherMode::Everything);
  // "Results" starts with the query while "Far reach" has it further on, so the later heading is
  // listed first. The outline without a query keeps the note's order instead.
  in.headings = {{"Far reach", 0, 2}, {"Results", 5, 1}};
  const SwitcherPlan plan = plan_switcher(in);
  const Lines rows = describe(plan);
  // The next check reads four rows, so the test must stop here if there are fewer.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(Lines(rows.begin(), rows.begin() + 4), (Lines{"== In this note", "heading 5 h1", "heading 0 h2", "== Commands"}));
  // Table order: Redo (14) comes before Reload (19); no vault, no notes.
  const auto redo = std::find(rows.begin(), rows.end(), "command 14");
  const auto reload = std::find(rows.begin(), rows.end(), "command 19");
  ASSERT_NE(redo, rows.end());
  EXPECT_LT(redo, reload);
  EXPECT_EQ(plan.selected, 1u);
}

TEST(SwitcherRows, TemplatesPreselectTheLastChoice) {
  SwitcherInputs in = inputs("", SwitcherMode::Templates);
  in.templates = {{"Daily", "/v/t/Daily.md"}, {"Meeting", "/v/t/Meeting.md"}};
  SwitcherPlan plan = plan_switcher(in);
  EXPECT_EQ(describe(plan), (Lines{"== New note", "template -", "== Templates", "template Daily", "template Meeting"}));
  EXPECT_EQ(plan.items[1].kind, "title only");
  // With no last choice, the blank note is preselected.
  EXPECT_EQ(plan.selected, 1u);

  // The doubled slash does not matter, as the paths are compared normalized. Meeting is row 4: two
  // headers, the blank note and Daily come before it.
  in.last_template = fs::path("/v/t//Meeting.md");
  EXPECT_EQ(plan_switcher(in).selected, 4u);

  // A query that hides the blank note and the first template.
  in.query = "mee";
  plan = plan_switcher(in);
  EXPECT_EQ(describe(plan), (Lines{"== Templates", "template Meeting"}));
  EXPECT_EQ(plan.selected, 1u);
}

TEST(SwitcherRows, WithoutAVaultTheNoteModesListNothing) {
  // "idea" would be a new title, but without a vault there is nowhere to create it, so no new-note
  // row appears. The blank template row is still listed in its own mode.
  EXPECT_EQ(describe(plan_switcher(inputs("idea", SwitcherMode::Notes))), Lines{"== No matches"});
  EXPECT_EQ(describe(plan_switcher(inputs("", SwitcherMode::Templates))), (Lines{"== New note", "template -"}));
}

TEST(SwitcherRows, NoteRowsDimTheFolder) {
  SwitcherInputs in = inputs("p", SwitcherMode::Notes);
  const NoteChoices listed = notes({"a/p"});
  in.notes = &listed;
  const SwitcherPlan plan = plan_switcher(in);
  // The folder and the slash after it are dimmed in separate spans, and the matched letter gets
  // the accent colour in bold.
  EXPECT_EQ(plan.items[1].text,
            "<span foreground=\"#777777\">a</span><span foreground=\"#777777\">/</span>"
            "<span foreground=\"#aa0000\" weight=\"bold\">p</span>");
}

TEST(Commands, TheTableIsIndexedById) {
  // A command's id is also its place in the table. A command put in the middle needs its id in the
  // same place, and it shifts the numbers that the tests above expect.
  for (std::size_t i = 0; i < COMMANDS.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(COMMANDS[i].id), i);
  EXPECT_EQ(COMMANDS[21].name, "Close");
}

}  // namespace
}  // namespace vesk
