// Undo and redo, task ticks, block selection, callout folds, copying and find
// in note on a real window.
#include <gtest/gtest.h>

#include <string>

#include "app/style/tags.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/selection.hpp"
#include "app/window/editing/tasks.hpp"
#include "app/window/input/keys.hpp"
#include "app/window/reading/find.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

constexpr auto NONE = GdkModifierType(0);

// Opens text from a file in a temporary folder and hands keys straight to the window's key
// handler. Tests then compare three things that have to agree: the file on disk, the document's
// state and the tags in the text buffer.
class Tasks : public test::WindowFixture {
 protected:
  void open(std::string_view text, const char* name = "n.md") {
    path = dir / name;
    write_file(path, std::string(text));
    open_document(*window, path, JumpTarget{});
  }
  // Returns whether the window took the key. A key that only produces a refusal message counts as
  // taken.
  bool key(guint k, GdkModifierType m = NONE) { return on_window_key(*window, k, m); }
  void keys(std::initializer_list<guint> ks) {
    for (guint k : ks) key(k);
  }
  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)); }
  // Character offset of the first place where the text occurs, hidden text included. GTK counts
  // characters while find() counts bytes: in "▾ Later" the word starts at byte 4 but at offset 2.
  std::int32_t offset_of(std::string_view text) const {
    const std::string all = buffer_text();
    const auto at = all.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return static_cast<std::int32_t>(g_utf8_pointer_to_offset(all.c_str(), all.c_str() + at));
  }
  // Looks only at the first character of the first occurrence, so the text passed in should be
  // unique in the note.
  bool tagged(std::string_view text, const char* tag) const {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer(), &it, offset_of(text));
    return gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, tag));
  }
  void select(std::string_view text) {
    const auto b = block_at_offset(window->view, offset_of(text));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(b) << text;
    select_block(window->view, *b);
  }
  // Reads the content this process itself put on the clipboard, which can be done at once, without
  // the asynchronous read that other programs' content needs. Gives an empty string when the
  // clipboard holds nothing of ours.
  std::string clipboard() const {
    GdkClipboard* c = gtk_widget_get_clipboard(GTK_WIDGET(window->window));
    GdkContentProvider* content = gdk_clipboard_get_content(c);
    if (!content) return "";
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_STRING);
    std::string out;
    if (gdk_content_provider_get_value(content, &v, nullptr)) out = g_value_get_string(&v);
    g_value_unset(&v);
    return out;
  }
  // A sign that nothing re-rendered: rendering empties the find matches.
  void mark_render() { find_in_note(*window, "zz-never"), window->doc.find_matches.push_back({0, 1}); }
  bool rendered_since() const { return window->doc.find_matches.empty(); }

  TempDir dir;
  std::filesystem::path path;
};

TEST_F(Tasks, TickingATaskChangesOnlyItsTagsAndUndoRedoRestoreTheText) {
  const std::string text = "# Plan\n\n- [ ] write it\n- [ ] ship it\n";
  open(text);
  select("write it");
  mark_render();
  EXPECT_TRUE(key(GDK_KEY_x));
  EXPECT_EQ(read_file(path), "# Plan\n\n- [x] write it\n- [ ] ship it\n");
  // A tick alone is shown by changing tags in place; a render would have emptied the planted
  // match.
  EXPECT_FALSE(rendered_since());
  EXPECT_TRUE(tagged("write it", "done"));
  EXPECT_FALSE(tagged("ship it", "done"));
  // The tick is kept both in the rendered document and in the view, and the two must not drift
  // apart.
  EXPECT_EQ(window->doc.rendered.tasks[0].ticked, 1);
  EXPECT_TRUE(view_private(window->view).tasks[0].second);

  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_EQ(mode_text(), "Undone");
  EXPECT_EQ(read_file(path), text);
  EXPECT_FALSE(tagged("write it", "done"));
  EXPECT_TRUE(key(GDK_KEY_r, GDK_CONTROL_MASK));
  EXPECT_EQ(mode_text(), "Redone");
  EXPECT_EQ(read_file(path), "# Plan\n\n- [x] write it\n- [ ] ship it\n");
  // The key is still taken when there is nothing to redo; only the message differs.
  EXPECT_TRUE(key(GDK_KEY_r, GDK_CONTROL_MASK));
  EXPECT_EQ(mode_text(), "Nothing to redo");

  // An upper-case X is a tick too; with another change the note re-renders.
  mark_render();
  std::string upper = window->doc.source;
  // The search finds the opening bracket, so one further is the mark itself.
  upper[upper.find("[x]") + 1] = 'X';
  apply_source(*window, upper, 0, true);
  // Going from x to X changes only the mark, so this still counts as a tick and not as a new text.
  EXPECT_FALSE(rendered_since());
  EXPECT_TRUE(tagged("write it", "done"));
  // Unticks the task and adds a paragraph in one step; tags alone can't show that.
  apply_source(*window, "# Plan\n\n- [ ] write it\n- [ ] ship it\n\nmore\n", 0, true);
  EXPECT_TRUE(rendered_since());
  EXPECT_NE(buffer_text().find("more"), std::string::npos);
}

TEST_F(Tasks, UndoKeepsTheChangedBlockWhereItWasOnScreen) {
  std::string note;
  for (int i = 0; i < 60; ++i) note += "Paragraph " + std::to_string(i) + " here.\n\n";
  open(note);
  present();
  GtkAdjustment* vadj = gtk_scrolled_window_get_vadjustment(window->scroller);
  // Scrolls away from the top, so that a view that jumped back to the start would be noticed.
  gtk_adjustment_set_value(vadj, 600);
  EXPECT_TRUE(wait_for_rest());
  // Distance of the text from the top edge of the visible area. Both values are in buffer
  // coordinates, so a line at 900 with the view scrolled to 600 gives 300.
  auto y_of = [&](std::string_view text) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer(), &it, offset_of(text));
    GdkRectangle r, vis;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &it, &r);
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(window->view), &vis);
    return r.y - vis.y;
  };
  const int before = y_of("Paragraph 20 ");
  ASSERT_GT(before, 0);
  std::string changed = note;
  // "Paragraph 20 here." is 18 characters long. The replacement is longer, so the source offsets
  // after it shift as well.
  changed.replace(changed.find("Paragraph 20 here."), 18, "Paragraph 20 was changed.");
  // The offset passed along is where the changed block starts in the source.
  apply_source(*window, changed, note.find("Paragraph 20 "), true);
  EXPECT_TRUE(wait_for_rest());
  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_TRUE(wait_for_rest());
  EXPECT_EQ(read_file(path), note);
  EXPECT_EQ(y_of("Paragraph 20 "), before);
  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_EQ(mode_text(), "Nothing to undo");  // the undo itself recorded nothing
}

TEST_F(Tasks, UndoIsRefusedWithoutAnEditableFileAndReportsAnEmptyHistory) {
  // No document has been opened yet, which gives a different message from a document without a
  // history.
  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_EQ(mode_text(), "Nothing to edit");
  open("just text\n");
  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_EQ(mode_text(), "Nothing to undo");
  window->doc.path.reset();  // as for text read from standard input
  window->doc.readable = false;
  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_EQ(mode_text(), "stdin can't be edited");
}

TEST_F(Tasks, TaskKeysNeedATaskInAnOpenCallout) {
  // The "-" after the callout's type makes it start folded, so its task is hidden at first.
  open("plain paragraph\n\n> [!todo]- Later\n> - [ ] inside\n");
  select("plain paragraph");
  EXPECT_TRUE(key(GDK_KEY_x));
  EXPECT_EQ(mode_text(), "No task in this block");
  select("Later");
  EXPECT_TRUE(key(GDK_KEY_x));
  // The task exists but can't be seen, so the key asks for the callout to be opened rather than
  // ticking something out of sight.
  EXPECT_EQ(mode_text(), "Open the callout first (Enter)");
  EXPECT_TRUE(tagged("inside", "hidden"));

  const std::string before = read_file(path);
  // Index 0 is the note's first callout. Opening it turns the marker from ▸ to ▾ and uncovers the
  // task.
  toggle_callout(*window, 0);
  EXPECT_NE(buffer_text().find("\u25be Later"), std::string::npos) << buffer_text();
  EXPECT_FALSE(tagged("inside", "hidden"));
  EXPECT_FALSE(tagged("Later", "box_bottom"));  // no extra space below an open title
  EXPECT_EQ(read_file(path), before);  // folding leaves the text alone
  // The callout's title is still the selected block, and now that it is open the same key reaches
  // the task inside.
  EXPECT_TRUE(key(GDK_KEY_x));
  EXPECT_EQ(read_file(path), "plain paragraph\n\n> [!todo]- Later\n> - [x] inside\n");
  toggle_callout(*window, 0);
  EXPECT_NE(buffer_text().find("\u25b8 Later"), std::string::npos);
  EXPECT_TRUE(tagged("inside", "hidden"));
  EXPECT_TRUE(tagged("Later", "box_bottom"));
}

TEST_F(Tasks, WithDoneTasksHiddenATickHidesTheItemAndMovesTheCursor) {
  open("# Top\n\n- [ ] first\n- [ ] second\n");
  EXPECT_TRUE(key(GDK_KEY_h));
  EXPECT_EQ(mode_text(), "Done tasks hidden \u00b7 h shows them");
  select("first");
  // Kept as a copy to compare with later, since the tick moves the selection.
  const auto first = view_private(window->view).selected;
  EXPECT_TRUE(key(GDK_KEY_x));
  EXPECT_TRUE(tagged("first", "hidden"));
  // The ticked item vanishes at once, and a selection left on it would sit on a block nobody can
  // see.
  EXPECT_NE(view_private(window->view).selected, first);
  EXPECT_TRUE(key(GDK_KEY_h));
  EXPECT_EQ(mode_text(), "Showing done tasks");
  EXPECT_FALSE(tagged("first", "hidden"));
  // Hiding only adds a tag; the item kept its tick and its looks all along.
  EXPECT_TRUE(tagged("first", "done"));
}

TEST_F(Tasks, ASelectedRunIsDeletedAndUndoBringsItBack) {
  const std::string text = "one\n\ntwo\n\nthree\n\nfour\n\nfive\n";
  open(text);
  select("two");
  keys({GDK_KEY_v, GDK_KEY_j, GDK_KEY_j});
  // Block indices from 0, both ends included: "two" is 1 and "four" is 3, which makes three
  // blocks.
  EXPECT_EQ(block_selection(*window), (BlockRun{1, 3}));
  EXPECT_TRUE(view_private(window->view).highlight.has_value());
  EXPECT_EQ(mode_text(), "SELECT \u00b7 3 blocks \u00b7 d delete \u00b7 y copy \u00b7 e edit \u00b7 x tick \u00b7 esc");
  EXPECT_TRUE(key(GDK_KEY_d));
  EXPECT_EQ(mode_text(), "Deleted 3 blocks \u00b7 u brings them back");
  // The blank lines go together with the blocks, so a single one is left between "one" and "five".
  EXPECT_EQ(read_file(path), "one\n\nfive\n");
  // Deleting ends the selection; an anchor left behind would refer to blocks that are gone.
  EXPECT_FALSE(window->doc.selection_anchor);
  EXPECT_TRUE(key(GDK_KEY_u));
  EXPECT_EQ(read_file(path), text);
}

TEST_F(Tasks, ATextSelectionOverTwoBlocksActsOnBothWhole) {
  open("alpha paragraph\n\nbeta paragraph\n\ngamma\n");
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer(), &a, offset_of("paragraph"));
  // The selection runs from the middle of the first block to two characters into the second. Even
  // so, both blocks go completely.
  gtk_text_buffer_get_iter_at_offset(buffer(), &b, offset_of("beta") + 2);
  gtk_text_buffer_select_range(buffer(), &a, &b);
  EXPECT_TRUE(key(GDK_KEY_d));
  EXPECT_EQ(read_file(path), "gamma\n");
}

TEST_F(Tasks, ASelectedRunIsEditedAsOneRegion) {
  open("alpha\n\nbeta\n\ngamma\n");
  select("alpha");
  keys({GDK_KEY_v, GDK_KEY_j});
  EXPECT_TRUE(key(GDK_KEY_e));
  ASSERT_TRUE(window->edit);
  // The region is the source from the start of the first block to the end of the last, with the
  // blank line between them but no newline at the end.
  EXPECT_EQ(window->edit->initial_text, "alpha\n\nbeta");
  // The interactive variant respects which text is editable, as real typing does. The text lands
  // at the caret, which stands at the region's end.
  gtk_text_buffer_insert_interactive_at_cursor(buffer(), " and more", -1, TRUE);
  keys({GDK_KEY_Escape});
  EXPECT_FALSE(window->edit);
  EXPECT_EQ(read_file(path), "alpha\n\nbeta and more\n\ngamma\n");
}

TEST_F(Tasks, TickingARunCountsTheChangedTasksAndCopyingTakesNestedItems) {
  open("- [ ] a\n- [x] b\n  - [ ] nested\n\npara\n\n\n");
  select("a");
  keys({GDK_KEY_v, GDK_KEY_j});
  // The run is mixed, so everything in it becomes ticked. "b" was ticked already and isn't
  // counted, which leaves "a" and "nested". With all three ticked, the next x unticks them all and
  // counts 3.
  EXPECT_TRUE(key(GDK_KEY_x));
  EXPECT_EQ(mode_text(), "Ticked 2 tasks");
  EXPECT_EQ(read_file(path), "- [x] a\n- [x] b\n  - [x] nested\n\npara\n\n\n");
  select("a");
  keys({GDK_KEY_v, GDK_KEY_j, GDK_KEY_x});
  EXPECT_EQ(mode_text(), "Unticked 3 tasks");
  select("para");
  keys({GDK_KEY_v, GDK_KEY_x});
  EXPECT_EQ(mode_text(), "No tasks selected");
  keys({GDK_KEY_Escape});

  select("a");
  keys({GDK_KEY_v, GDK_KEY_j});
  EXPECT_TRUE(key(GDK_KEY_y));
  // The nested item belongs to the block of "b", so it is copied along while the message counts
  // two blocks.
  EXPECT_EQ(clipboard(), "- [ ] a\n- [ ] b\n  - [ ] nested");
  EXPECT_EQ(mode_text(), "Copied 2 blocks");
  EXPECT_FALSE(window->doc.selection_anchor);
}

TEST_F(Tasks, CopyTakesTheBlocksMarkdownOrTheWholeCodeFile) {
  open("Some **bold** text\n\n\nnext\n");
  select("bold");
  EXPECT_TRUE(key(GDK_KEY_y));
  EXPECT_EQ(mode_text(), "Copied");
  // The copy is the Markdown source with its asterisks, without the blank lines that follow the
  // block.
  EXPECT_EQ(clipboard(), "Some **bold** text");
  open("int main() {\n  return 0;\n}\n", "m.cpp");
  // No block is selected in a code file; the key takes the whole text, final newline included.
  EXPECT_TRUE(key(GDK_KEY_y));
  EXPECT_EQ(clipboard(), "int main() {\n  return 0;\n}\n");
}

TEST_F(Tasks, FindMarksVisibleMatchesAnyCaseAndStepsAround) {
  open("Apple pie\n\napple tart\n\n> [!note]- Folded\n> apple hidden\n\nlast APPLE\n");
  open_find_bar(*window);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->find_entry)));
  gtk_editable_set_text(GTK_EDITABLE(window->find_entry), "apple");
  ASSERT_EQ(window->doc.find_matches.size(), 3u);  // not the one inside the folded callout
  EXPECT_EQ(window->doc.current_match, 0u);
  EXPECT_EQ(mode_text(), "1 of 3");
  EXPECT_TRUE(tagged("Apple pie", "match_cur"));
  EXPECT_TRUE(tagged("APPLE", "match"));
  for (const auto& m : window->doc.find_matches) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer(), &it, m.start);
    EXPECT_FALSE(iter_has_tag(&it, "hidden")) << m.start;
  }

  EXPECT_TRUE(on_find_key(*window, GDK_KEY_Return));  // closes, keeps the matches
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->find_entry)));
  // Back from the first match wraps round to the last; the n after it wraps forward to the first
  // again.
  keys({GDK_KEY_N});
  EXPECT_EQ(window->doc.current_match, 2u);
  EXPECT_TRUE(tagged("APPLE", "match_cur"));
  keys({GDK_KEY_n});
  EXPECT_EQ(window->doc.current_match, 0u);
  keys({GDK_KEY_n});
  EXPECT_EQ(mode_text(), "2 of 3");

  open_find_bar(*window);
  // Opening the bar again brings back the last query.
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(window->find_entry))), "apple");
  EXPECT_TRUE(on_find_key(*window, GDK_KEY_Escape));
  EXPECT_TRUE(window->doc.find_matches.empty());
  EXPECT_FALSE(tagged("Apple pie", "match"));
  // A key the bar has no use for is reported as not taken, so it can still reach the entry as
  // text.
  EXPECT_FALSE(on_find_key(*window, GDK_KEY_a));
}

// Works on a bare buffer with its own "hidden" tag, so the search is tested apart from any note or
// window.
TEST_F(Tasks, NoMatchStartsInsideHiddenText) {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  GtkTextTag* hidden = gtk_text_tag_new("hidden");
  g_object_set(hidden, "invisible", TRUE, nullptr);
  gtk_text_tag_table_add(table, hidden);
  GtkTextBuffer* b = gtk_text_buffer_new(table);
  // The cases put hidden text right after a match, at the end, in the middle of a word and right
  // before a match. In "|a|apple" the buffer holds "aapple" with offset 0 hidden, so a match may
  // start at 1 but not at 0.
  for (const char* text : {"apple|apple tail", "xx apple|apple", "ap|zz|ple", "|a|apple"}) {
    // "|" marks where hidden runs start and end.
    std::string shown;
    std::vector<std::pair<int, int>> runs;
    bool in = false;
    int at = 0;
    for (const char* c = text; *c; ++c) {
      // Each bar switches between shown and hidden and isn't copied, so "at" stays the offset in
      // the text without bars. Counting bytes is enough because the samples are plain ASCII.
      if (*c == '|') {
        if (!in) runs.push_back({at, at});
        else runs.back().second = at;
        in = !in;
        continue;
      }
      shown += *c;
      ++at;
    }
    // A run with no closing bar reaches to the end: in "apple|apple tail" it covers 5 to 15.
    if (in) runs.back().second = at;
    gtk_text_buffer_set_text(b, shown.c_str(), -1);
    for (auto [s0, s1] : runs) {
      GtkTextIter x, y;
      gtk_text_buffer_get_iter_at_offset(b, &x, s0);
      gtk_text_buffer_get_iter_at_offset(b, &y, s1);
      gtk_text_buffer_apply_tag(b, hidden, &x, &y);
    }
    const auto matches = search_buffer(b, nullptr, {}, "APPLE", MAX_FIND_MATCHES);
    for (const auto& m : matches) {
      GtkTextIter it;
      gtk_text_buffer_get_iter_at_offset(b, &it, m.start);
      EXPECT_FALSE(gtk_text_iter_has_tag(&it, hidden)) << text << " at " << m.start;
    }
  }
  g_object_unref(b);
  g_object_unref(hidden);
  g_object_unref(table);
}

// The marks on a paragraph of thousands of links go on while its crowded
// lines are cut for a moment: the text, the note and its state stay as they were.
TEST_F(Tasks, FindInACrowdedParagraphMarksEveryMatchAndLeavesTheNoteAlone) {
  std::string note = "# Links\n\n";
  // Each link adds exactly one visible "w", and the plain words between have none, so the number
  // of matches equals the number of links.
  for (int i = 0; i < 2000; ++i) note += "[[w" + std::to_string(i) + "]] plain" + std::to_string(i) + " ";
  note += "\n\nend\n";
  open(note);
  present();
  const std::string shown = buffer_text();
  open_find_bar(*window);
  gtk_editable_set_text(GTK_EDITABLE(window->find_entry), "w");
  settle();
  // A reference to the document's own list, so after the next search it shows that search's
  // results.
  const auto& matches = window->doc.find_matches;
  ASSERT_EQ(matches.size(), 2000u);
  EXPECT_EQ(buffer_text(), shown);
  EXPECT_EQ(mode_text(), "1 of 2000");
  GtkTextTag* match = lookup_tag(*window->tags, "match");
  for (const auto& m : matches) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer(), &a, m.start);
    gtk_text_buffer_get_iter_at_offset(buffer(), &b, m.end);
    // The tag has to begin and end exactly at the match. One that ran on into the neighbouring
    // text would fail here.
    ASSERT_TRUE(gtk_text_iter_starts_tag(&a, match)) << m.start;
    ASSERT_TRUE(gtk_text_iter_ends_tag(&b, match)) << m.end;
  }
  // The current match carries this second tag besides the ordinary one checked in the loop.
  EXPECT_TRUE(tagged("w0", "match_cur"));
  EXPECT_FALSE(tagged("plain0", "match"));

  gtk_editable_set_text(GTK_EDITABLE(window->find_entry), "w1999");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_TRUE(tagged("w1999", "match_cur"));
  EXPECT_FALSE(tagged("w0", "match"));
  EXPECT_TRUE(on_find_key(*window, GDK_KEY_Escape));
  EXPECT_FALSE(tagged("w1999", "match"));
  EXPECT_EQ(buffer_text(), shown);
  EXPECT_EQ(window->doc.source, note);
  EXPECT_EQ(read_file(path), note);
  EXPECT_FALSE(window->edit);
  // No save may be pending either, since a change of marks is not a change of the note.
  EXPECT_FALSE(window->doc.autosave_timer);
}

// While a block is edited the buffer keeps an undo history and takes no
// change outside the block: marking a crowded paragraph elsewhere leaves its
// text, the edit and the history alone.
TEST_F(Tasks, FindWhileEditingMarksACrowdedParagraphWithoutTouchingIt) {
  std::string note = "# Links\n\n";
  for (int i = 0; i < 1500; ++i) note += "[[w" + std::to_string(i) + "]] plain" + std::to_string(i) + " ";
  note += "\n\nend\n";
  open(note);
  select("end");
  edit_current_block(*window);
  ASSERT_TRUE(window->edit);
  const std::string shown = buffer_text();
  // Nothing has been typed yet, so the history starts out empty and anything in it later must come
  // from the search.
  EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
  find_in_note(*window, "w");
  ASSERT_EQ(window->doc.find_matches.size(), 1500u);
  EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));  // nothing for ctrl z to take back
  EXPECT_EQ(buffer_text(), shown);
  // Still at zero, so the marking was not taken for an attempt to type outside the edited block.
  EXPECT_EQ(window->edit_refused_at, 0);
  EXPECT_TRUE(tagged("w1499", "match"));
  EXPECT_FALSE(tagged("plain1499", "match"));
  // An empty query removes the marks, and that too must leave no trace in the text or the history.
  find_in_note(*window, "");
  EXPECT_FALSE(tagged("w1499", "match"));
  EXPECT_EQ(buffer_text(), shown);
  EXPECT_EQ(window->edit_refused_at, 0);
  EXPECT_FALSE(gtk_text_buffer_get_can_undo(buffer()));
}

TEST_F(Tasks, FindStopsAtFiveThousandMatches) {
  // One line of 6000 matches, as case is ignored. The number must stay above MAX_FIND_MATCHES, or
  // the limit would never be reached.
  open(std::string(6000, 'a') + "\n");
  find_in_note(*window, "A");
  EXPECT_EQ(window->doc.find_matches.size(), MAX_FIND_MATCHES);
}

}  // namespace
}  // namespace vesk
