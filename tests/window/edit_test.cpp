// Editing in place: blocks, new blocks, the whole note, code files, the
// guards around the region and the keys while editing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "app/diagnostics/scripted_input.hpp"
#include "app/render/live_style.hpp"
#include "app/edit/undo.hpp"
#include "app/window/document/disk.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/input/keys.hpp"
#include "support/tag_toggles.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr auto NONE = GdkModifierType(0);

class Edit : public test::WindowFixture {
 protected:
  fs::path open(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    write_file(path, text);
    open_document(*window, path, JumpTarget{});
    settle();
    return path;
  }
  void show() { present(); }
  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)); }
  void key(guint k, GdkModifierType m = NONE) {
    simulate_key(*window, k, m);
    settle();
  }
  void edit_block_at(std::size_t i) {
    select_block(window->view, i);
    key(GDK_KEY_e);
    ASSERT_TRUE(window->edit);
  }
  void type(const char* text) {
    gtk_text_buffer_insert_interactive_at_cursor(buffer(), text, -1, TRUE);
    settle();
  }
  std::string region() {
    const auto r = edit_region(*window, buffer());
    if (!r) return "<none>";
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer(), &a, r->first);
    gtk_text_buffer_get_iter_at_offset(buffer(), &b, r->second);
    char* t = gtk_text_buffer_get_text(buffer(), &a, &b, TRUE);
    std::string out(t);
    g_free(t);
    return out;
  }
  std::int32_t cursor() {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_mark(buffer(), &it, gtk_text_buffer_get_insert(buffer()));
    return gtk_text_iter_get_offset(&it);
  }

  void move_list_item_down_from(std::size_t block) {
    select_block(window->view, block);
    key(GDK_KEY_j, GDK_ALT_MASK);
  }

  TempDir dir_;
};

// Stack bytes left by an earlier call: none of them ends a text.
[[gnu::noinline]] void dirty_stack() {
  volatile char junk[32768];
  for (auto& c : junk) c = '\xff';
}

// A key replayed into an edit (one typed while the note loaded) goes in as
// a text that ends where its length says: GTK's accessibility reads the text
// of every insertion up to its NUL, and ended the process on bytes past it
// that were not UTF-8.
TEST_F(Edit, AReplayedKeyInsertsATextEndedWhereItsLengthSays) {
  open("a.md", "para\n");
  edit_block_at(0);
  std::vector<bool> ended;
  const gulong id = g_signal_connect(buffer(), "insert-text", G_CALLBACK(+[](GtkTextBuffer*, GtkTextIter*, char* text, int length, gpointer out) {
    static_cast<std::vector<bool>*>(out)->push_back(text[length] == '\0');
  }), &ended);
  for (guint k : {GDK_KEY_a, GDK_KEY_eacute, GDK_KEY_EuroSign}) {
    dirty_stack();
    replay_key(*window, k, NONE);
  }
  g_signal_handler_disconnect(buffer(), id);
  EXPECT_EQ(ended, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(region(), "paraa\u00e9\u20ac");
}

TEST_F(Edit, ABlockEditIsCommittedBackIntoTheSourceByteForByte) {
  const fs::path path = open("n.md", "# Title\n\nFirst para.\n\n\nSecond para.\n");
  edit_block_at(1);
  EXPECT_EQ(region(), "First para.");
  EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(window->view)));
  type(" More");
  key(GDK_KEY_Escape);
  EXPECT_FALSE(window->edit);
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(window->view)));
  // The block's own line breaks, the blank lines after it included, stay.
  EXPECT_EQ(read_file(path), "# Title\n\nFirst para. More\n\n\nSecond para.\n");
  EXPECT_EQ(mode_text(), "Saved");
  EXPECT_NE(buffer_text().find("First para. More"), std::string::npos);
}

TEST_F(Edit, AnUnchangedEditChangesNothing) {
  const std::string note = "Intro\r\n\r\n- a\r\n- b\r\n";
  const fs::path path = open("n.md", note);
  edit_block_at(0);
  key(GDK_KEY_Escape);
  EXPECT_EQ(window->doc.source, note);
  EXPECT_NE(mode_text(), "Saved");
  EXPECT_FALSE(apply_undo_step(path, note, false, true));  // no undo entry
  // The view reads as before: no editing tags are left behind.
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(buffer(), &it);
  do {
    EXPECT_FALSE(gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, "locked")));
    EXPECT_FALSE(gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, "edit")));
  } while (gtk_text_iter_forward_char(&it));
}

TEST_F(Edit, ACrlfNoteKeepsItsLineEndings) {
  const fs::path path = open("n.md", "One\r\ntwo\r\n\r\nEnd\r\n");
  edit_block_at(0);
  EXPECT_EQ(region(), "One\ntwo");
  type("\nthree");
  key(GDK_KEY_Escape);
  EXPECT_EQ(read_file(path), "One\r\ntwo\r\nthree\r\n\r\nEnd\r\n");
}

TEST_F(Edit, NewBlocksGoBelowTheCurrentOne) {
  const fs::path path = open("n.md", "Para\n\n- one\n  - child\n\nEnd\n");
  select_block(window->view, 0);
  key(GDK_KEY_o);
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(window->edit->origin, EditOrigin::NewBlock);
  type("New");
  key(GDK_KEY_Escape);
  EXPECT_EQ(read_file(path), "Para\n\nNew\n\n- one\n  - child\n\nEnd\n");

  // Below a list item with a child: after the child, with the next marker.
  const auto& blocks = window->doc.rendered.blocks;
  std::size_t item = 0;
  while (item < blocks.size() && window->doc.source.compare(blocks[item].source_start, 5, "- one") != 0) ++item;
  ASSERT_LT(item, blocks.size());
  select_block(window->view, item);
  key(GDK_KEY_o);
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "- ");
  type("two");
  key(GDK_KEY_Escape);
  EXPECT_EQ(read_file(path), "Para\n\nNew\n\n- one\n  - child\n- two\n\nEnd\n");
}

TEST_F(Edit, TheWholeNoteIsEditedAsSource) {
  const fs::path path = open("n.md", "\n\n# Head\n\nText\n\n");
  key(GDK_KEY_e, GDK_CONTROL_MASK);
  ASSERT_TRUE(window->edit);
  EXPECT_TRUE(window->edit->whole_note);
  EXPECT_EQ(buffer_text(), "\n\n# Head\n\nText");
  EXPECT_EQ(mode_has_class("edit"), true);
  // Unchanged: the leading blank lines stay and nothing is written.
  key(GDK_KEY_e, GDK_CONTROL_MASK);
  EXPECT_FALSE(window->edit);
  EXPECT_EQ(window->doc.source, "\n\n# Head\n\nText\n\n");

  key(GDK_KEY_e, GDK_CONTROL_MASK);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer(), &end);
  gtk_text_buffer_place_cursor(buffer(), &end);
  type(" more");
  key(GDK_KEY_Escape);
  EXPECT_EQ(read_file(path), "\n\n# Head\n\nText more\n\n");
}

// A note edited whole as source is restyled after each pause by the tags
// that changed only: after any keys it holds the tags that the same text gets
// when styled afresh, as a whole-note edit begins.
TEST_F(Edit, TheWholeNoteRestyledAfterPausesIsStyledAsAfresh) {
  open("n.md",
       "---\ntags: [a]\n---\n# Head\n\nSome **bold**, *slanted* and `code` with [[Link]] #tag.\n\n"
       "- [ ] task\n- item\n\n> [!tip] Title\n> body\n\n```python\nx = 1\n```\n\n| a | b |\n|---|---|\n\nEnd.\n");
  key(GDK_KEY_e, GDK_CONTROL_MASK);
  ASSERT_TRUE(window->edit && window->edit->whole_note);
  auto afresh = [&] {
    const std::string text = buffer_text();
    GtkTextBuffer* fresh = gtk_text_buffer_new(window->tag_table);
    GtkTextIter a, b;
    gtk_text_buffer_get_end_iter(fresh, &b);
    gtk_text_buffer_insert(fresh, &b, text.data(), static_cast<int>(text.size()));
    gtk_text_buffer_get_bounds(fresh, &a, &b);
    gtk_text_buffer_apply_tag(fresh, lookup_tag(*window->tags, "body"), &a, &b);
    gtk_text_buffer_apply_tag(fresh, lookup_tag(*window->tags, "edit"), &a, &b);
    style_source(make_style_context(fresh, *window->tags, text, 0));
    std::vector<std::string> toggles = test::tag_toggles(fresh);
    g_object_unref(fresh);
    return toggles;
  };
  ASSERT_EQ(test::tag_toggles(buffer()), afresh());
  // Each step: where the caret goes, what is typed, and how many characters
  // are then deleted backwards.
  struct Step {
    const char* after;
    const char* typed;
    int backspaces;
  };
  const Step steps[] = {
      {"Some ", "more ", 0},       {"*slanted", "*", 0},  {"# Head", "ing", 2},  {"Title\n", "> ```\n", 0},
      {"x = 1\n", "```\n\n", 0},  {"End.", " <!-- c", 0}, {"End.", "**", 1},   {"[[Link", "]]", 3},
      {"tags: [a]", "\n---", 0},   {"- item", "\n    - deep ==hl==", 0},
  };
  for (const Step& step : steps) {
    const std::string text = buffer_text();
    const auto at = text.find(step.after);
    ASSERT_NE(at, std::string::npos) << step.after;
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(
        buffer(), &it, static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(at + strlen(step.after)))));
    gtk_text_buffer_place_cursor(buffer(), &it);
    type(step.typed);
    for (int i = 0; i < step.backspaces; ++i) key(GDK_KEY_BackSpace);
    // The pause after which the source is restyled.
    EXPECT_TRUE(test::wait_until([this] { return !window->doc.rehighlight_timer; }));
    ASSERT_EQ(test::tag_toggles(buffer()), afresh()) << "after typing " << step.typed << " after " << step.after;
  }
}

TEST_F(Edit, ACodeFileIsEditedWhole) {
  const fs::path path = open("x.py", "a = 1\nb = 2\n");
  key(GDK_KEY_e);
  ASSERT_TRUE(window->edit);
  EXPECT_TRUE(window->edit->whole_file);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer(), &end);
  gtk_text_buffer_place_cursor(buffer(), &end);
  type("c = 3\n");
  // ctrl e changes nothing in a whole-file edit.
  key(GDK_KEY_e, GDK_CONTROL_MASK);
  EXPECT_TRUE(window->edit && window->edit->whole_file);
  key(GDK_KEY_Escape);
  EXPECT_EQ(read_file(path), "a = 1\nb = 2\nc = 3\n");
  EXPECT_EQ(window->doc.rendered.word_count, 3u);
  // A note-only operation is refused.
  key(GDK_KEY_o);
  EXPECT_FALSE(window->edit);
  EXPECT_EQ(mode_text(), "That works in notes");
}

TEST_F(Edit, RefusedDocumentsShowWhy) {
  open("n.md", "Text\n");
  window->doc.path.reset();  // as for text piped in
  select_block(window->view, 0);
  key(GDK_KEY_e);
  EXPECT_FALSE(window->edit);
  EXPECT_EQ(mode_text(), "stdin can't be edited");
  open("m.md", "Text\n");
  window->doc.readable = false;
  key(GDK_KEY_e, GDK_CONTROL_MASK);
  EXPECT_FALSE(window->edit);
  EXPECT_EQ(mode_text(), "This file couldn't be read, so it can't be edited");
}

TEST_F(Edit, GuardsKeepChangesInsideTheRegion) {
  open("n.md", "Before\n\nMiddle\n\nAfter\n");
  edit_block_at(1);
  const auto r = *edit_region(*window, buffer());
  const std::string before = buffer_text();
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer(), &it, r.first - 1);
  window->edit_refused_at = 0;
  gtk_text_buffer_insert(buffer(), &it, "X", 1);
  EXPECT_EQ(buffer_text(), before);
  EXPECT_NE(window->edit_refused_at, 0);
  // Right after a refused insertion even a deletion inside is refused.
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer(), &a, r.first);
  gtk_text_buffer_get_iter_at_offset(buffer(), &b, r.first + 1);
  gtk_text_buffer_delete(buffer(), &a, &b);
  EXPECT_EQ(buffer_text(), before);
  window->edit_refused_at -= 600000;
  // Backspace at the region start reaches outside and is refused.
  gtk_text_buffer_get_iter_at_offset(buffer(), &a, r.first - 1);
  gtk_text_buffer_get_iter_at_offset(buffer(), &b, r.first);
  gtk_text_buffer_delete(buffer(), &a, &b);
  EXPECT_EQ(buffer_text(), before);
  // Both ends of the region take typing.
  gtk_text_buffer_get_iter_at_offset(buffer(), &it, r.first);
  gtk_text_buffer_insert(buffer(), &it, "<", 1);
  gtk_text_buffer_get_iter_at_offset(buffer(), &it, r.second + 1);
  gtk_text_buffer_insert(buffer(), &it, ">", 1);
  EXPECT_EQ(region(), "<Middle>");
  // The cursor cannot leave the region.
  gtk_text_buffer_get_iter_at_offset(buffer(), &it, 0);
  gtk_text_buffer_place_cursor(buffer(), &it);
  EXPECT_EQ(cursor(), r.first);
}

// A crowded block is restyled while its line is cut into pieces for a
// moment: that must pass the guards even right after a refused insertion.
// (Its runs stay under MAX_RUNS_PER_LINE, past which a line is left plain.)
TEST_F(Edit, ACrowdedBlockIsRestyledWhole) {
  std::string crowded;
  for (int i = 0; i < 150; ++i) crowded += "`c` [[n]] ";
  open("n.md", "Before\n\n" + crowded + "\n\nAfter\n");
  edit_block_at(1);
  const auto r = *edit_region(*window, buffer());
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer(), &it, r.second);
  gtk_text_buffer_place_cursor(buffer(), &it);
  window->edit_refused_at = g_get_monotonic_time();  // an insertion outside was refused just now
  gtk_text_buffer_insert(buffer(), &it, "!", 1);  // typed inside: restyled at once
  EXPECT_EQ(region(), crowded + "!");
  EXPECT_EQ(cursor(), r.second + 1);
  const int last_code = r.first + static_cast<int>(crowded.rfind("`c`")) + 1;
  gtk_text_buffer_get_iter_at_offset(buffer(), &it, last_code);
  EXPECT_TRUE(gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, "code")));
}

TEST_F(Edit, ReturnContinuesAndEndsLists) {
  open("n.md", "- [x] done\n");
  edit_block_at(0);
  key(GDK_KEY_Return);
  EXPECT_EQ(region(), "- [x] done\n- [ ] ");
  key(GDK_KEY_Return);
  EXPECT_EQ(region(), "- [x] done\n");
  // Not a list: the text view inserts the line break itself.
  EXPECT_FALSE(on_window_key(*window, GDK_KEY_Return, GDK_SHIFT_MASK));
}

TEST_F(Edit, ReturnInAFenceOnlyCarriesIndentation) {
  open("n.md", "~~~\n  - x\n~~~\n");
  select_block(window->view, 0);
  edit_document(*window, CaretPlacement::at_byte(9));
  ASSERT_TRUE(window->edit);
  key(GDK_KEY_Return);
  EXPECT_EQ(region(), "~~~\n  - x\n  \n~~~");
}

TEST_F(Edit, TabNestsTheItemAndKeepsEditingIt) {
  const fs::path path = open("n.md", "- a\n- b\n");
  edit_block_at(1);
  key(GDK_KEY_Tab);
  EXPECT_EQ(window->doc.source, "- a\n  - b\n");
  EXPECT_EQ(read_file(path), "- a\n  - b\n");
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "- b");
  key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(window->doc.source, "- a\n- b\n");
  key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(mode_text(), "Already at the top level");
}

TEST_F(Edit, NewItemThenTabNestsTheNewItem) {
  open("n.md", "- a\n");
  select_block(window->view, 0);
  key(GDK_KEY_o);
  ASSERT_TRUE(window->edit);
  key(GDK_KEY_Tab);
  EXPECT_EQ(window->doc.source.substr(0, 8), "- a\n  - ");
  ASSERT_TRUE(window->edit);
  type("b");
  key(GDK_KEY_Escape);
  EXPECT_EQ(window->doc.source, "- a\n  - b\n");
}

TEST_F(Edit, ListKeysActOnTheItemHoldingTheCaret) {
  const fs::path path = open("n.md", "- a\n- b\n");
  edit_block_at(1);
  key(GDK_KEY_Return);
  type("c");
  key(GDK_KEY_Tab);
  EXPECT_EQ(read_file(path), "- a\n- b\n  - c\n");
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "- c");
  type("!");  // the caret stayed after the c
  key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(window->doc.source, "- a\n- b\n- c!\n");
  key(GDK_KEY_Return);
  type("d");
  key(GDK_KEY_Up, GDK_ALT_MASK);
  EXPECT_EQ(window->doc.source, "- a\n- b\n- d\n- c!\n");
  EXPECT_EQ(region(), "- d");
}

TEST_F(Edit, ListKeysInAnEmptyNewBlockLeaveTheListAlone) {
  const std::string note = "Items:\n- a\n- b\n";
  const fs::path path = open("n.md", note);
  select_block(window->view, 0);
  key(GDK_KEY_o);
  ASSERT_TRUE(window->edit);
  ASSERT_EQ(region(), "");
  // Not a list item: every key goes on to the text view.
  EXPECT_FALSE(on_window_key(*window, GDK_KEY_Down, GDK_ALT_MASK));
  EXPECT_FALSE(on_window_key(*window, GDK_KEY_Up, GDK_ALT_MASK));
  EXPECT_FALSE(on_window_key(*window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK));
  EXPECT_FALSE(on_window_key(*window, GDK_KEY_Tab, NONE));
  settle();
  EXPECT_EQ(window->doc.source, note);
  EXPECT_EQ(read_file(path), note);
  EXPECT_TRUE(window->edit);
}

TEST_F(Edit, StartingAnEditEndsTheBlockSelection) {
  open("n.md", "One\n\nTwo\n\nThree\n");
  select_block(window->view, 0);
  key(GDK_KEY_v);
  key(GDK_KEY_j);
  ASSERT_TRUE(view_private(window->view).highlight);
  key(GDK_KEY_o);
  ASSERT_TRUE(window->edit);
  EXPECT_FALSE(window->doc.selection_anchor);
  EXPECT_FALSE(view_private(window->view).highlight);
  EXPECT_NE(mode_text().find("EDIT"), std::string::npos) << mode_text();
}

TEST_F(Edit, UpAndDownCrossBlockEdges) {
  show();
  open("n.md", "One\n\nTwo\n\nThree\n");
  EXPECT_TRUE(wait_for_rest());
  edit_block_at(1);
  key(GDK_KEY_Down);
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "Three");
  EXPECT_EQ(cursor(), edit_region(*window, buffer())->first);
  key(GDK_KEY_Up);
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "Two");
  EXPECT_EQ(cursor(), edit_region(*window, buffer())->second);
}

TEST_F(Edit, AutosaveWritesTheLiveEdit) {
  const fs::path path = open("n.md", "A\n\nB\n");
  edit_block_at(1);
  type("C");
  autosave_tick(*window);
  EXPECT_TRUE(window->edit);
  EXPECT_EQ(read_file(path), "A\n\nBC\n");
  EXPECT_EQ(window->doc.source, "A\n\nB\n");  // committed only when the edit ends
}

TEST_F(Edit, TheEditedSourceIsStyled) {
  open("n.md", "## Title\n");
  edit_block_at(0);
  auto has = [&](std::int32_t offset, const char* name) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer(), &it, offset);
    return static_cast<bool>(gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, name)));
  };
  const std::int32_t s = edit_region(*window, buffer())->first;
  EXPECT_TRUE(has(s, "faint"));
  EXPECT_TRUE(has(s + 3, "h2"));
  EXPECT_FALSE(has(s + 3, "faint"));
  type(" **b**");
  EXPECT_TRUE(has(s + 11, "strong"));
  EXPECT_TRUE(has(s + 9, "faint"));
}


TEST_F(Edit, ListItemsMoveWhileEditingAndWhileReading) {
  const fs::path path = open("n.md", "- a\n- b\n- c\n");
  edit_block_at(0);
  type("x");
  key(GDK_KEY_Down, GDK_ALT_MASK);
  // The typed text and the move are both in the note; the item stays edited.
  EXPECT_EQ(read_file(path), "- b\n- ax\n- c\n");
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "- ax");
  key(GDK_KEY_Escape);
  EXPECT_EQ(apply_undo_step(path, window->doc.source, false, true)->text, "- ax\n- b\n- c\n");

  select_block(window->view, 0);
  key(GDK_KEY_k, GDK_ALT_MASK);
  EXPECT_EQ(mode_text(), "Already the first item");
  move_list_item_down_from(2);
  EXPECT_EQ(mode_text(), "Already the last item");
}

TEST_F(Edit, CtrlEInABlockEditSwitchesToTheWholeNote) {
  const fs::path path = open("n.md", "One\n\nTwo\n");
  edit_block_at(1);
  type("!");
  key(GDK_KEY_e, GDK_CONTROL_MASK);
  ASSERT_TRUE(window->edit);
  EXPECT_TRUE(window->edit->whole_note);
  EXPECT_EQ(buffer_text(), "One\n\nTwo!");
  EXPECT_EQ(read_file(path), "One\n\nTwo!\n");
}

TEST_F(Edit, ADoubleClickedCharacterPlacesTheCaretInTheSource) {
  open("n.md", "Intro\n\n- **bold** item\n");
  const std::string all = buffer_text();
  const auto at = all.find("item");
  ASSERT_NE(at, std::string::npos);
  edit_at_offset(*window, static_cast<std::int32_t>(g_utf8_pointer_to_offset(all.c_str(), all.c_str() + at)));
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "- **bold** item");
  EXPECT_EQ(cursor() - edit_region(*window, buffer())->first, 11);
}

// While one block is edited, a click on a word of a later list item commits
// the edit and opens the item with the caret right before the clicked word,
// although the edit changed the length of the text above it.
TEST_F(Edit, AClickOnALaterItemWhileEditingPutsTheCaretOnTheClickedWord) {
  const fs::path path = open("n.md", "Intro\n\n1. Version 1. 2. three\n- [ ] C Compiler information\n");
  show();
  edit_block_at(0);
  type("duction");
  for (const auto& [word, item, caret] : {std::tuple{"three", "1. Version 1. 2. three", 17},
                                          std::tuple{"Compiler", "- [ ] C Compiler information", 8}}) {
    const std::string all = buffer_text();
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer(), &it,
                                       static_cast<int>(g_utf8_pointer_to_offset(all.c_str(), all.c_str() + all.find(word))));
    GdkRectangle r;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &it, &r);
    int x = 0, y = 0;
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(window->view), GTK_TEXT_WINDOW_WIDGET, r.x + r.width / 2,
                                          r.y + r.height / 2, &x, &y);
    simulate_click(*window, 1, x, y);
    settle();
    ASSERT_TRUE(window->edit) << word;
    EXPECT_EQ(region(), item);
    EXPECT_EQ(cursor() - edit_region(*window, buffer())->first, caret) << word;
  }
  EXPECT_EQ(read_file(path), "Introduction\n\n1. Version 1. 2. three\n- [ ] C Compiler information\n");
}

TEST_F(Edit, LeavingTheDocumentCommitsTheLiveEdit) {
  const fs::path path = open("n.md", "A\n\nB\n");
  edit_block_at(0);
  type("a");
  EXPECT_TRUE(confirm_leave(*window));
  EXPECT_FALSE(window->edit);
  EXPECT_EQ(read_file(path), "Aa\n\nB\n");
}

TEST_F(Edit, ANewFileFromATemplateOpensEditingAtTheOffset) {
  const fs::path path = dir_ / "t.md";
  OpenEdit request{"# Title\n\nBody text\n", 0, 13};
  open_document(*window, path, JumpTarget{}, request);
  settle();
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "Body text");
  EXPECT_EQ(cursor() - edit_region(*window, buffer())->first, 4);
  EXPECT_FALSE(fs::exists(path));  // nothing is written before a change
}

TEST_F(Edit, AChangeOnDiskDuringAnEditIsMergedAndTheEditGoesOn) {
  const fs::path path = open("n.md", "A\n\nB\n\nC\n");
  edit_block_at(1);
  type("b");
  write_file(path, "A\n\nB\n\nC disk\n");
  on_disk_changed(*window, "A\n\nB\n\nC disk\n");
  settle();
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "Bb");
  EXPECT_EQ(cursor() - edit_region(*window, buffer())->first, 2);
  key(GDK_KEY_Escape);
  // The edit is in the text once, beside the disk's change.
  EXPECT_EQ(read_file(path), "A\n\nBb\n\nC disk\n");
}

}  // namespace
}  // namespace vesk
