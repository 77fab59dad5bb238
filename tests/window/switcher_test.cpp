// The switcher on a real window: opening and closing, moving the selection,
// running note, heading, new-note, template and command rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/diagnostics/scripted_input.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/document.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/reading/launch_uri.hpp"
#include "app/window/reading/link_actions.hpp"
#include "app/window/switcher/commands.hpp"
#include "app/window/switcher/new_note.hpp"
#include "app/window/switcher/switcher.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

constexpr auto NONE = GdkModifierType(0);

// Gives each test a presented window and a temporary vault that VESK_VAULT points to. Tests write
// notes, open one, drive the switcher by keys and entry text, then look at both the widgets and
// the window's state.
class Switcher : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The remembered template lives outside the window, so a choice made in one test would
    // preselect a row in the next.
    last_template().reset();
    present();
  }
  void TearDown() override {
    // A test's launcher may hold references to that test's local variables, which are gone once
    // its body has ended.
    set_uri_launcher({});
    WindowFixture::TearDown();
  }
  fs::path vault() const { return vault_.path(); }
  void open(const fs::path& path) { open_document(*window, path, JumpTarget{}); }
  void key(guint k, GdkModifierType m = NONE) { simulate_key(*window, k, m); }
  // Replaces the whole query rather than adding to it, so successive calls don't build on each
  // other.
  void type(const char* text) { gtk_editable_set_text(GTK_EDITABLE(window->switcher_entry), text); }
  bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window->switcher)); }
  std::string placeholder() const { return gtk_entry_get_placeholder_text(window->switcher_entry); }
  // The selected row's index, -1 when none.
  int selected() const {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(window->switcher_list);
    return row ? gtk_list_box_row_get_index(row) : -1;
  }
  // Counts the widgets really in the list, headers included, so that a test can compare them with
  // the rows held in the switcher's state.
  int list_rows() const {
    int n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window->switcher_list)); c; c = gtk_widget_get_next_sibling(c)) ++n;
    return n;
  }
  // With nothing selected, selected() gives -1, which becomes a huge index here; at() then throws
  // and fails the test instead of reading outside the vector.
  const SwitcherRow& row(int i) const { return window->switcher_state->rows.at(static_cast<std::size_t>(i)); }
  // Sets up a template folder the way Obsidian's own settings name it, with one template whose
  // {{title}} is to be replaced by the new note's title.
  void templates() {
    write_file(vault() / ".obsidian/templates.json", R"({"folder": "Templates"})");
    write_file(vault() / "Templates/Meeting.md", "# {{title}}\n\nAttendees:\n");
  }

  TempDir vault_;
  // Must stay declared after vault_, because members are initialised in order of declaration and
  // this one reads the folder's path. Both exist before SetUp runs, so the window is made with the
  // variable already set.
  test::ScopedEnv env_{"VESK_VAULT", vault_.path().string()};
};

TEST_F(Switcher, OpensPerModeAndTheSelectionWrapsOverSelectableRows) {
  write_file(vault() / "a.md", "# A\n\n## Two\n");
  write_file(vault() / "b.md", "b\n");
  open(vault() / "a.md");
  open_switcher(*window, SwitcherMode::Everything);
  EXPECT_TRUE(visible());
  EXPECT_EQ(placeholder(), "Jump to a note, heading or command");
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window->window));
  EXPECT_TRUE(focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(window->switcher_entry)));
  EXPECT_EQ(list_rows(), static_cast<int>(window->switcher_state->rows.size()));
  EXPECT_EQ(selected(), 1);  // after the "Recent notes" header

  // Two notes, then a header, then 22 commands: Up from the first wraps to the last.
  key(GDK_KEY_Up);
  EXPECT_EQ(selected(), list_rows() - 1);
  // Wraps the other way, from the last row to row 1, because row 0 is a header and can't be
  // selected.
  key(GDK_KEY_Tab);
  EXPECT_EQ(selected(), 1);
  key(GDK_KEY_Down);
  key(GDK_KEY_n, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), 4);  // the header at 3 is skipped
  // Shift with Tab arrives as this key symbol of its own, not as Tab with a modifier. It steps
  // back from 4 over the header to 2.
  key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(), 2);
  key(GDK_KEY_p, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), 1);

  // Outline: every heading, in order.
  open_switcher(*window, SwitcherMode::Headings);
  EXPECT_EQ(placeholder(), "Jump to a heading");
  // A header and the note's two headings, so row 2 is "Two".
  ASSERT_EQ(window->switcher_state->rows.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<SwitcherRow::Heading>(row(2).value));

  key(GDK_KEY_Escape);
  EXPECT_FALSE(visible());
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window->window)), GTK_WIDGET(window->view));
}

TEST_F(Switcher, TypingRefiltersAndReturnOpensTheNoteWithHistory) {
  write_file(vault() / "a.md", "# A\n");
  write_file(vault() / "work/Plan.md", "# Plan\n");
  open(vault() / "a.md");
  open_switcher(*window, SwitcherMode::Notes);
  type("plan");
  EXPECT_EQ(placeholder(), "Open a note");
  // Only a header and the matching note: as "plan" already names a note, there is no further row
  // offering to create it.
  ASSERT_EQ(window->switcher_state->rows.size(), 2u);
  EXPECT_EQ(row(1), SwitcherRow{SwitcherRow::Note{vault() / "work/Plan.md"}});
  key(GDK_KEY_Return);
  EXPECT_FALSE(visible());
  EXPECT_EQ(window->doc.path, vault() / "work/Plan.md");
  // Opening from the switcher counts as a jump, so the note that was left is the one entry to go
  // back to.
  ASSERT_EQ(window->doc.back.size(), 1u);
  EXPECT_EQ(window->doc.back[0].path, vault() / "a.md");
}

// Dates every folder of a vault an hour back, as in a vault left alone.
void age_folders(const fs::path& vault) {
  // The pair is access time, then modification time, each as seconds and nanoseconds.
  const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, vault.c_str(), hour_ago, 0);
  // The iterator yields only what lies below the vault, which is why the vault folder itself is
  // dated separately. Files keep their times.
  for (const auto& e : fs::recursive_directory_iterator(vault))
    if (e.is_directory()) ::utimensat(AT_FDCWD, e.path().c_str(), hour_ago, 0);
}

// The vault is listed when the switcher opens and then only when it changes:
// notes made, renamed or deleted while it is open, in folders left alone for
// long or changed just now, are listed at the next key; so is another vault.
TEST_F(Switcher, ChangesToTheVaultWhileOpenShowAtTheNextKey) {
  // Names of the note rows in list order; headers and the row for a new note are left out.
  const auto listed = [&] {
    std::vector<std::string> out;
    for (const auto& r : window->switcher_state->rows)
      if (const auto* n = std::get_if<SwitcherRow::Note>(&r.value)) out.push_back(n->path.stem().string());
    return out;
  };
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  // The two passes differ in what a folder's time can reveal. In an aged folder a new file moves
  // the time by an hour; in one changed just now, two changes may fall within the same clock tick
  // and leave the time equal, so comparing times alone would miss the second.
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "folders left alone" : "folders changed just now");
    const fs::path folder = vault() / (settled ? "old" : "new");
    write_file(folder / "Plan.md", "# Plan\n");
    if (settled) age_folders(vault());
    open_switcher(*window, SwitcherMode::Notes);
    type("pl");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plan"}));
    write_file(folder / "Plans.md", "x\n");
    // The newer first: a second apart, so the order never rests on the clock's tick.
    fs::last_write_time(folder / "Plans.md", fs::last_write_time(folder / "Plan.md") + std::chrono::seconds(1));
    type("pla");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plans", "Plan"}));
    // A rename leaves the file's own modification time as it was, so "Planned" is still a second
    // older than "Plans" and stays below it.
    fs::rename(folder / "Plan.md", folder / "Planned.md");
    type("plan");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plans", "Planned"}));
    fs::remove(folder / "Plans.md");
    type("plann");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Planned"}));
    key(GDK_KEY_Escape);
    // Takes the last name starting with "pl" out of the way, so the second pass begins with no
    // match left over from the first. Each pass leaves one "Done" behind, which the query after
    // the loop finds twice.
    fs::rename(folder / "Planned.md", folder / "Done.md");
  }
  open_switcher(*window, SwitcherMode::Notes);
  type("o");
  EXPECT_EQ(listed(), (std::vector<std::string>{"Done", "Done"}));
  TempDir other;
  write_file(other / "Other.md", "x\n");
  // With old dates on the other vault's folders, only the changed variable tells the open switcher
  // that it must list again.
  age_folders(other.path());
  test::ScopedEnv elsewhere("VESK_VAULT", other.path().string());
  type("ot");
  EXPECT_EQ(listed(), (std::vector<std::string>{"Other"}));
}

TEST_F(Switcher, AHeaderAloneSelectsNothingAndReturnKeepsItOpen) {
  write_file(vault() / "a.md", "text\n");
  open(vault() / "a.md");
  open_switcher(*window, SwitcherMode::Headings);
  // A note without headings still gets the section's header, and that is the whole list.
  EXPECT_EQ(window->switcher_state->rows, std::vector<SwitcherRow>{SwitcherRow{SwitcherRow::Header{}}});
  EXPECT_EQ(selected(), -1);
  // With no row selected, Return has nothing to run and Down nowhere to go; neither may close the
  // switcher.
  key(GDK_KEY_Return);
  key(GDK_KEY_Down);
  EXPECT_TRUE(visible());
  EXPECT_EQ(selected(), -1);
}

TEST_F(Switcher, AHeadingRowMovesTheViewToIt) {
  std::string text = "# Top\n\n";
  // Enough paragraphs to push the "Far" heading well below the first screen, so that reaching it
  // takes a real jump.
  for (int i = 0; i < 80; ++i) text += "Line " + std::to_string(i) + "\n\n";
  text += "## Far\n\nend\n";
  write_file(vault() / "long.md", text);
  open(vault() / "long.md");
  EXPECT_TRUE(wait_for_rest());
  open_switcher(*window, SwitcherMode::Everything);
  type("far");
  ASSERT_TRUE(std::holds_alternative<SwitcherRow::Heading>(row(selected()).value));
  // The keypad's Enter is a different key symbol from Return and must run the row as well.
  key(GDK_KEY_KP_Enter);
  EXPECT_TRUE(wait_for_rest());
  const auto& p = view_private(window->view);
  // Stops the test here if no block is selected, as the next line reads the optional's value.
  ASSERT_TRUE(p.selected);
  EXPECT_EQ(*p.selected, p.blocks.size() - 2);  // the "Far" heading's block
}

TEST_F(Switcher, TheNewRowCreatesANoteThatIsWrittenOnlyOnceTyped) {
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  open_switcher(*window, SwitcherMode::Notes);
  type("  Idea  ");
  // The spaces around the typed title are trimmed before it becomes the row's title.
  ASSERT_EQ(row(selected()), SwitcherRow{SwitcherRow::NewNote{"Idea"}});
  key(GDK_KEY_Return);
  EXPECT_EQ(window->doc.path, vault() / "Idea.md");
  EXPECT_EQ(window->doc.source, "# Idea\n");
  // The heading exists only in the window so far. A note that is opened and left untouched leaves
  // no file behind.
  EXPECT_FALSE(fs::exists(vault() / "Idea.md"));
  EXPECT_EQ(mode_text(), "New note in the vault \u00b7 saved once you type");
  EXPECT_EQ(window->doc.back.size(), 1u);
  ASSERT_TRUE(window->edit);  // a new block at the end
  EXPECT_EQ(window->edit->origin, EditOrigin::NewBlock);
  // Ends the edit of the empty new block before another note is opened in the same window.
  leave_editing(*window);

  // A title whose note exists opens it unchanged.
  create_note(*window, "a", std::nullopt, TitleFrom::Typed);
  EXPECT_EQ(window->doc.path, vault() / "a.md");
  EXPECT_EQ(window->doc.source, "# A\n");
}

// A note's file name typed with its ".md" opens that note, even where new
// notes would go to another folder: no second note of the same name.
TEST_F(Switcher, AFileNameWithItsExtensionOpensTheNote) {
  write_file(vault() / ".obsidian/app.json", R"({"newFileLocation": "folder", "newFileFolderPath": "Inbox"})");
  write_file(vault() / "Scratch.md", "# Scratch\n");
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  open_switcher(*window, SwitcherMode::Notes);
  type("Scratch.md");
  // The extension is recognised as part of the file name. Taken as a plain title, it would offer a
  // new note, which the settings above send to Inbox.
  ASSERT_EQ(row(selected()), SwitcherRow{SwitcherRow::Note{vault() / "Scratch.md"}});
  key(GDK_KEY_Return);
  EXPECT_EQ(window->doc.path, vault() / "Scratch.md");
  EXPECT_EQ(window->doc.source, "# Scratch\n");
  // The folder would appear only if a note had been created there, so its absence shows that none
  // was.
  EXPECT_FALSE(fs::exists(vault() / "Inbox"));
}

TEST_F(Switcher, ATypedTitleIsUsedAsTypedALinksTitleStaysInTheVault) {
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  for (const fs::path& typed : {vault() / "../Outside", vault().parent_path() / "Absolute"}) {
    // The first case is typed as the relative text itself, the second as a full path, though both
    // end up beside the vault folder.
    const std::string title = typed == vault() / "../Outside" ? std::string("../Outside") : typed.string();
    open_switcher(*window, SwitcherMode::Notes);
    type(title.c_str());
    ASSERT_EQ(row(selected()), SwitcherRow{SwitcherRow::NewNote{title}});
    key(GDK_KEY_Return);
    ASSERT_TRUE(window->doc.path) << title;
    // Resolves the ".." in the path and, unlike canonical, accepts a file that doesn't exist, as
    // is the case for a new note nobody has typed in.
    EXPECT_EQ(fs::weakly_canonical(*window->doc.path), fs::weakly_canonical(typed.string() + ".md")) << title;
    EXPECT_TRUE(window->edit) << title;
    leave_editing(*window);
  }
  // A link to the same place is refused.
  open(vault() / "a.md");
  // The same title as in the first pass, but coming from a link's target: the note stays where it
  // is and the mode line gives the reason.
  open_link(*window, LinkTarget{LinkTarget::Note{"../Outside", std::nullopt}});
  EXPECT_EQ(window->doc.path, vault() / "a.md");
  EXPECT_EQ(mode_text(), "A note can't be made outside the vault: ../Outside.md");
}

TEST_F(Switcher, TheBestRowIsScrolledIntoView) {
  // Twenty notes that match weakly, listed above the command that matches best.
  for (int i = 10; i < 30; ++i) write_file(vault() / ("t_o_g_" + std::to_string(i) + ".md"), "x\n");
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  open_switcher(*window, SwitcherMode::Everything);
  type("tog");
  ASSERT_EQ(row(selected()), SwitcherRow{SwitcherRow::Command{CommandId::ToggleTask}});
  // The header and the twenty notes fill at least rows 0 to 20, so the command lies beyond them
  // and the list has to scroll.
  ASSERT_GT(selected(), 20);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(
      GTK_SCROLLED_WINDOW(gtk_widget_get_ancestor(GTK_WIDGET(window->switcher_list), GTK_TYPE_SCROLLED_WINDOW)));
  // Whether the selected row lies wholly inside the visible part of the list. The row's bounds are
  // taken relative to the list, the same scale as the scroll position. For example, a row from 900
  // to 940 in a page of 300 is shown for positions from 640 to 900.
  const auto shown = [&] {
    // Lets layout and any scrolling finish; before that the bounds and the position may still be
    // old ones.
    settle(200);
    graphene_rect_t b;
    GtkWidget* row_widget = GTK_WIDGET(gtk_list_box_get_selected_row(window->switcher_list));
    EXPECT_TRUE(gtk_widget_compute_bounds(row_widget, GTK_WIDGET(window->switcher_list), &b));
    const double top = gtk_adjustment_get_value(adjustment), page = gtk_adjustment_get_page_size(adjustment);
    EXPECT_GT(page, 0);
    return b.size.height > 0 && b.origin.y >= top && b.origin.y + b.size.height <= top + page;
  };
  EXPECT_TRUE(shown());
  EXPECT_GT(gtk_adjustment_get_value(adjustment), 0);
  // Moving on wraps to the first row, shown again with its section's header.
  key(GDK_KEY_Tab);
  EXPECT_EQ(selected(), 1);
  EXPECT_TRUE(shown());
  // Position 0 rather than merely "visible": the header in row 0 has to show together with row 1.
  EXPECT_EQ(gtk_adjustment_get_value(adjustment), 0);
}

TEST_F(Switcher, TemplatesAreOfferedAndTheChoiceIsRemembered) {
  templates();
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  // The part before the slash is a folder. The prompt shows only "Standup", while the note is
  // created under work.
  start_new_note(*window, "work/Standup", TitleFrom::Typed);
  EXPECT_TRUE(visible());
  EXPECT_EQ(window->switcher_state->mode, SwitcherMode::Templates);
  EXPECT_EQ(placeholder(), "Start \u201cStandup\u201d from a template");
  EXPECT_EQ(selected(), 1);  // the blank note: nothing chosen yet
  // One step goes from the blank note at 1 to the template at 3, passing row 2, which can't be
  // selected.
  key(GDK_KEY_Down);
  key(GDK_KEY_Return);
  EXPECT_FALSE(visible());
  EXPECT_FALSE(window->doc.new_note_title);
  EXPECT_EQ(last_template(), vault() / "Templates/Meeting.md");
  EXPECT_EQ(window->doc.path, vault() / "work/Standup.md");
  EXPECT_EQ(window->doc.source, "# Standup\n\nAttendees:\n");
  // Editing starts at the end of the label.
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(window->edit->origin, EditOrigin::ExistingBlock);
  // "# Standup" and its newline take 10 bytes and the empty line one more, so the block
  // "Attendees:" starts at 11.
  EXPECT_EQ(window->edit->source_start, 11u);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  GtkTextIter caret;
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  EXPECT_TRUE(gtk_text_iter_ends_line(&caret));
  // The label has 10 characters, so the caret stands right behind its colon.
  EXPECT_EQ(gtk_text_iter_get_line_offset(&caret), 10);
  leave_editing(*window);

  // Next time the same template is preselected; Escape drops the title.
  start_new_note(*window, "Other", TitleFrom::Typed);
  EXPECT_EQ(selected(), 3);
  key(GDK_KEY_Escape);
  EXPECT_FALSE(window->doc.new_note_title);
  EXPECT_EQ(window->doc.path, vault() / "work/Standup.md");

  // The blank note.
  start_new_note(*window, "Third", TitleFrom::Typed);
  // Up from the preselected template at 3 reaches the blank note at 1. Choosing it also clears the
  // remembered template, so the next new note starts on row 1 again.
  key(GDK_KEY_Up);
  key(GDK_KEY_Return);
  EXPECT_EQ(last_template(), std::nullopt);
  EXPECT_EQ(window->doc.source, "# Third\n");
  start_new_note(*window, "Fourth", TitleFrom::Typed);
  EXPECT_EQ(selected(), 1);
}

TEST_F(Switcher, WithoutAVaultNothingIsCreated) {
  // An empty optional removes the variable for this test, on top of the value the fixture set. The
  // note can still be opened, because that goes by its path.
  test::ScopedEnv none("VESK_VAULT", std::nullopt);
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  start_new_note(*window, "Idea", TitleFrom::Typed);
  EXPECT_EQ(mode_text(), "No vault found");
  EXPECT_FALSE(visible());
  EXPECT_EQ(window->doc.path, vault() / "a.md");
}

TEST_F(Switcher, EscapeInAWindowWithoutADocumentClosesIt) {
  open_switcher(*window, SwitcherMode::Notes);
  ASSERT_EQ(app->windows.size(), 1u);
  key(GDK_KEY_Escape);
  settle();
  EXPECT_TRUE(app->windows.empty());
  window.reset();  // already gone
}

// Runs the named command through the switcher.
class SwitcherCommands : public Switcher {
 protected:
  // Types the command's name, then looks for its row by exact name rather than trusting the
  // ranking, since a note or a similar command could be listed first. Rows in the state and in the
  // list widget share the same index, so the row found in one is selected in the other.
  void run(const char* name) {
    open_switcher(*window, SwitcherMode::Everything);
    type(name);
    for (int i = 0; i < static_cast<int>(window->switcher_state->rows.size()); ++i) {
      const auto* c = std::get_if<SwitcherRow::Command>(&row(i).value);
      if (c && COMMANDS[static_cast<std::size_t>(c->id)].name == name) {
        gtk_list_box_select_row(window->switcher_list, gtk_list_box_get_row_at_index(window->switcher_list, i));
        key(GDK_KEY_Return);
        // Returns at once because Return may rebuild the rows, which would leave the pointer into
        // them dangling.
        return;
      }
    }
    // Reached only when no row carries the name, for instance after a command was renamed.
    ADD_FAILURE() << name;
  }
};

TEST_F(SwitcherCommands, RefusalsAndMessages) {
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  run("Wrap long lines (code)");
  EXPECT_EQ(mode_text(), "Notes always wrap");
  run("Uncheck all tasks");
  EXPECT_EQ(mode_text(), "No ticked tasks");
  run("Copy file path");
  EXPECT_EQ(mode_text(), "Copied path");
  run("Outline: jump to a heading");
  // This command leads to another mode of the switcher itself, so here Return must leave it open.
  EXPECT_TRUE(visible());
  EXPECT_EQ(window->switcher_state->mode, SwitcherMode::Headings);
}

TEST_F(SwitcherCommands, UncheckAllTasksUnticksEveryMarkAndOneUndoRestoresThem) {
  // Both spellings of a tick are present. Undo has to bring back the capital X too, not just a
  // ticked box.
  const std::string note = "- [X] a\n- [ ] b\n- [x] c\n";
  write_file(vault() / "t.md", note);
  open(vault() / "t.md");
  run("Uncheck all tasks");
  EXPECT_EQ(mode_text(), "Unticked 2 tasks \u00b7 u undoes");
  EXPECT_EQ(test::read_file(vault() / "t.md"), "- [ ] a\n- [ ] b\n- [ ] c\n");
  run("Undo");
  EXPECT_EQ(test::read_file(vault() / "t.md"), note);
  run("Uncheck all tasks");
  // The second run finds nothing left to untick and says so instead of reporting zero tasks.
  run("Uncheck all tasks");
  EXPECT_EQ(mode_text(), "No ticked tasks");
}

TEST_F(SwitcherCommands, OpenInObsidianAndOutsideTheVault) {
  std::vector<std::string> launched;
  // Records the addresses instead of starting another program. The vector is captured by
  // reference, and TearDown removes the launcher afterwards.
  set_uri_launcher([&](GtkWindow*, const std::string& uri) { launched.push_back(uri); });
  write_file(vault() / "sub/a b.md", "# A\n");
  open(vault() / "sub/a b.md");
  run("Open in Obsidian");
  ASSERT_EQ(launched.size(), 1u);
  // The file is given relative to the vault and without its ".md"; the slash becomes %2F and the
  // space %20.
  EXPECT_EQ(launched[0], "obsidian://open?vault=" + vault().filename().string() + "&file=sub%2Fa%20b.md");

  TempDir elsewhere;
  write_file(elsewhere.path() / "x.md", "x\n");
  open(elsewhere.path() / "x.md");
  run("Open in Obsidian");
  // Still the one launch from before: a note outside the vault is answered with a message only.
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_EQ(mode_text(), "Not a note in the vault");
}

TEST_F(SwitcherCommands, EditInEditorPassesThePathAsOneArgument) {
  TempDir bin;
  const fs::path seen = bin.path() / "seen";
  // Stands in for the editor launcher and writes down how many arguments it got, and the first of
  // them.
  write_file(bin.path() / "omarchy-launch-editor", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + seen.string() + "'\n");
  fs::permissions(bin.path() / "omarchy-launch-editor", fs::perms::owner_all);
  // Put in front of the existing PATH, so the script is found first while the shell and its tools
  // can still be found.
  test::ScopedEnv path("PATH", bin.path().string() + ":" + g_getenv("PATH"));
  // Quotes, a space and a command substitution: passed through a shell unquoted, this name would
  // be split or expanded, and the count or the text would differ.
  const fs::path note = vault() / "it's \"a\" $(x).md";
  write_file(note, "# A\n");
  open(note);
  run("Edit in editor");
  // The editor runs as a separate process, so the test polls for its file, for 200 rounds of 10
  // ms.
  for (int i = 0; i < 200 && !fs::exists(seen); ++i) settle(10);
  // The shell creates the file when it sets up the redirection, before printf has written to it,
  // hence a short extra wait.
  settle(50);
  EXPECT_EQ(test::read_file(seen), "1|" + note.string());
}

TEST_F(SwitcherCommands, TodaysDailyNoteOpensIt) {
  write_file(vault() / "a.md", "# A\n");
  open(vault() / "a.md");
  run("Today's daily note");
  ASSERT_TRUE(window->doc.path);
  // The file's name depends on the day the test runs, so only its folder is checked.
  EXPECT_EQ(window->doc.path->parent_path(), vault());
  // Unlike a note created from a typed title, the daily note is on disk as soon as it opens.
  EXPECT_TRUE(fs::exists(*window->doc.path));
  EXPECT_EQ(window->doc.back.size(), 1u);
}

}  // namespace
}  // namespace vesk
