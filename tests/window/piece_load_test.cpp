// A long note goes into the view a piece at a time: the window shows its
// first screen at once, the main loop runs between the pieces, and once all
// is in the window holds what rendering it at once gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/diagnostics/scripted_input.hpp"
#include "app/window/document/disk.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/switcher/commands.hpp"
#include "support/tag_toggles.hpp"
#include "support/test_support.hpp"
#include "app/window/switcher/switcher.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

const char* const CHUNK =
    "## Section\n\nA paragraph with **strong** and *emphasis*, a [[Missing note]] and `code`.\n\n"
    "- [ ] a task\n- [x] a done task\n  - nested item\n\n"
    "> [!note]- Folded callout\n> body text\n\n```python\ndef f(x):\n    return x * 2\n```\n\n"
    "| a | b |\n|---|---|\n| 1 | **2** |\n\n<!-- a comment -->\n";

class PieceLoad : public test::WindowFixture {
 protected:
  void SetUp() override {
    test::WindowFixture::SetUp();
    // Every note loads in pieces, each as short as can be.
    before_ = set_piece_loading({0, 1});
    for (int i = 0; i < 60; ++i) note_ += CHUNK;
  }
  void TearDown() override {
    set_piece_loading(before_);
    test::WindowFixture::TearDown();
  }
  fs::path write(const std::string& name) {
    const fs::path path = dir_ / name;
    test::write_file(path, note_);
    return path;
  }
  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)); }
  // Runs the main loop until the note is in; answers how many turns it took.
  int load() {
    int turns = 0;
    for (; window->doc.loading && turns < 100000; ++turns) g_main_context_iteration(nullptr, FALSE);
    settle();
    return turns;
  }
  struct Shown {
    std::string text;
    std::vector<std::string> toggles;
    RenderedDoc doc;
  };
  Shown shown() const { return {buffer_text(), test::tag_toggles(buffer()), window->doc.rendered}; }
  // What a piece-by-piece load shows against what rendering at once shows.
  static void expect_same(const Shown& pieces, const Shown& at_once) {
    EXPECT_EQ(pieces.text, at_once.text);
    EXPECT_EQ(pieces.toggles, at_once.toggles);
    EXPECT_EQ(pieces.doc.blocks, at_once.doc.blocks);
    EXPECT_EQ(pieces.doc.decorations, at_once.doc.decorations);
    EXPECT_EQ(pieces.doc.links, at_once.doc.links);
    EXPECT_EQ(pieces.doc.folds, at_once.doc.folds);
    EXPECT_EQ(pieces.doc.tasks, at_once.doc.tasks);
    EXPECT_EQ(pieces.doc.word_count, at_once.doc.word_count);
  }

  PieceLoading before_;
  std::string note_;
  test::TempDir dir_;
  test::ScopedEnv vault_{"VESK_VAULT", dir_.path().string()};  // the linked note is missing
};

TEST_F(PieceLoad, EndsAsRenderingAtOnce) {
  window->doc.hide_done = true;
  open_document(*window, write("a.md"), JumpTarget{});
  ASSERT_TRUE(window->doc.loading);
  // The first piece is on screen already, the blocks come with the last.
  EXPECT_GT(buffer_text().size(), 0u);
  EXPECT_LT(buffer_text().size(), note_.size() / 2);
  EXPECT_TRUE(window->doc.rendered.blocks.empty());
  EXPECT_GT(load(), 10);
  const Shown pieces = shown();

  set_piece_loading(before_);  // at once, as ever
  open_document(*window, write("b.md"), JumpTarget{});
  EXPECT_FALSE(window->doc.loading);
  settle();
  const Shown at_once = shown();
  expect_same(pieces, at_once);
  EXPECT_EQ(view_private(window->view).blocks.size(), at_once.doc.blocks.size());
}

// Boxes and task boxes are drawn as the note comes in, not only once it is
// all in.
TEST_F(PieceLoad, BoxesAndTaskBoxesShowAsTheNoteComesIn) {
  open_document(*window, write("a.md"), JumpTarget{});
  const VeskViewPrivate& p = view_private(window->view);
  for (int turn = 0; turn < 10000 && window->doc.loading && (p.decorations.size() < 3 || p.tasks.empty()); ++turn)
    g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(window->doc.loading);
  EXPECT_GE(p.decorations.size(), 3u);
  EXPECT_FALSE(p.tasks.empty());
  load();
  const Shown pieces = shown();
  EXPECT_EQ(p.decorations.size(), pieces.doc.decorations.size());
  EXPECT_EQ(p.tasks.size(), pieces.doc.tasks.size());
}

// Keys and clicks act on the whole note: during a load they wait, in the
// order they came, while the rest keeps coming in pieces and the status line
// says so; then they act. A scripted click goes the way of a real one.
TEST_F(PieceLoad, InputWaitsForTheRestInOrderThenActs) {
  present();
  for (int i = 0; i < 4; ++i) note_ += note_;  // still loading after the first frame
  open_document(*window, write("a.md"), JumpTarget{});
  const VeskViewPrivate& p = view_private(window->view);
  for (int turn = 0; turn < 10000 && window->doc.loading && p.tasks.empty(); ++turn)
    g_main_context_iteration(nullptr, FALSE);
  // The first screen laid out and painted, while the rest comes in.
  bool painted = false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->window));
  const gulong painting = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
  gtk_widget_queue_draw(GTK_WIDGET(window->view));
  for (int turn = 0; turn < 100000 && window->doc.loading && !painted; ++turn) g_main_context_iteration(nullptr, FALSE);
  g_signal_handler_disconnect(clock, painting);
  ASSERT_TRUE(window->doc.loading);
  ASSERT_FALSE(p.tasks.empty());
  // The first task box, clicked where it is drawn.
  GtkTextIter box;
  gtk_text_buffer_get_iter_at_offset(buffer(), &box, p.tasks.front().first.offset);
  GdkRectangle at;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &box, &at);
  int x = 0, y = 0;
  gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(window->view), GTK_TEXT_WINDOW_WIDGET, at.x + 2,
                                        at.y + at.height / 2, &x, &y);
  simulate_click(*window, 1, x, y);
  simulate_key(*window, GDK_KEY_G, GDK_SHIFT_MASK);  // to the last block
  simulate_key(*window, GDK_KEY_k, GdkModifierType(0));  // then one up
  EXPECT_TRUE(window->doc.loading);  // nothing put the rest in at once
  EXPECT_EQ(p.selected, std::nullopt);
  EXPECT_EQ(std::string(gtk_label_get_text(window->mode_label)).rfind("LOADING \u00b7 ", 0), 0u);
  EXPECT_EQ(window->doc.source.find("- [x] a task"), std::string::npos);

  load();
  EXPECT_TRUE(wait_for_rest());
  ASSERT_GT(window->doc.rendered.blocks.size(), 1u);
  EXPECT_EQ(p.selected, window->doc.rendered.blocks.size() - 2);
  EXPECT_NE(std::string(gtk_label_get_text(window->mode_label)).rfind("LOADING", 0), 0u);
  // The click ticked the box it was on, and only that one.
  EXPECT_EQ(window->doc.source.find("- [x] a task"), note_.find("- [ ] a task"));
  EXPECT_EQ(test::read_file(dir_ / "a.md"), window->doc.source);
}

// The outline opened during a load (the switcher's "Outline" command while
// the note renders again, say) waits for the rest, then lists every heading.
TEST_F(PieceLoad, TheOutlineWaitsForTheRestThenListsEveryHeading) {
  present();
  open_document(*window, write("a.md"), JumpTarget{});
  ASSERT_TRUE(window->doc.loading);
  open_switcher(*window, SwitcherMode::Headings);
  EXPECT_TRUE(window->doc.loading);  // nothing put the rest in at once
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->switcher)));
  EXPECT_EQ(std::string(gtk_label_get_text(window->mode_label)).rfind("LOADING \u00b7 ", 0), 0u);
  load();
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->switcher)));
  int rows = 0;
  for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(window->switcher_list)); row;
       row = gtk_widget_get_next_sibling(row))
    ++rows;
  EXPECT_EQ(rows, 1 + 60);  // the list's header, and the "## Section" of each chunk
}

// q waits for nothing of the note: with no key waiting before it, it closes
// the window at once and the rest is never put in.
TEST_F(PieceLoad, QClosesAtOnceDuringALoad) {
  present();
  for (int i = 0; i < 4; ++i) note_ += note_;
  open_document(*window, write("a.md"), JumpTarget{});
  for (int turn = 0; turn < 100 && window->doc.loading; ++turn) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(window->doc.loading);
  bool destroyed = false;
  g_signal_connect_swapped(window->window, "destroy", G_CALLBACK(+[](bool* flag) { *flag = true; }), &destroyed);
  simulate_key(*window, GDK_KEY_q, GdkModifierType(0));
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(window->doc.loading == nullptr || window->doc.waiting.empty());
  EXPECT_EQ(test::read_file(dir_ / "a.md"), note_);
  if (destroyed) window.reset();
}

// Another document opened meanwhile stops the load; one landing on a line
// lands there once the note is in.
TEST_F(PieceLoad, AnotherOpenStopsItAndATargetWaitsForTheEnd) {
  open_document(*window, write("a.md"), JumpTarget{});
  ASSERT_TRUE(window->doc.loading);
  const fs::path other = dir_ / "other.md";
  test::write_file(other, "# Other\n\nshort\n");
  open_document(*window, other, JumpTarget{});
  load();
  EXPECT_EQ(buffer_text(), "Other\nshort\n");

  const auto lines = static_cast<std::uint64_t>(std::count(note_.begin(), note_.end(), '\n'));
  const JumpTarget near_the_end{JumpTarget::Line{lines - 3}};
  open_document(*window, write("a.md"), near_the_end);
  ASSERT_TRUE(window->doc.loading);
  load();
  EXPECT_FALSE(window->doc.loading);
  EXPECT_GT(window->doc.rendered.blocks.size(), 400u);
  const auto in_pieces = view_private(window->view).selected;
  set_piece_loading(before_);
  open_document(*window, write("b.md"), near_the_end);
  settle();
  ASSERT_TRUE(in_pieces);
  EXPECT_GT(*in_pieces, 0u);
  EXPECT_EQ(in_pieces, view_private(window->view).selected);
}

// A note long enough to be parsed on a thread of its own shows an empty page
// until its parse is in, then loads as any other and ends the same.
TEST_F(PieceLoad, ParsedAsideEndsAsRenderingAtOnce) {
  set_piece_loading({0, 1, 0});
  open_document(*window, write("a.md"), JumpTarget{});
  ASSERT_TRUE(window->doc.loading);
  EXPECT_EQ(buffer_text(), "");
  EXPECT_GT(window->doc.rendered.word_count, 0u);  // the status line counts already
  // The parse is taken on the main loop once the thread is done.
  for (int i = 0; i < 10000 && buffer_text().empty(); ++i) {
    g_usleep(1000);
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_GT(load(), 10);
  const Shown aside = shown();

  set_piece_loading(before_);
  open_document(*window, write("b.md"), JumpTarget{});
  EXPECT_FALSE(window->doc.loading);
  settle();
  const Shown at_once = shown();
  expect_same(aside, at_once);
}

// A key while the parse is still on its thread waits for it, then for the
// rest of the note, then acts; another note opened meanwhile drops it.
TEST_F(PieceLoad, AKeyWaitsForTheParseAside) {
  set_piece_loading({0, 1, 0});
  open_document(*window, write("a.md"), JumpTarget{});
  ASSERT_TRUE(window->doc.loading);
  simulate_key(*window, GDK_KEY_G, GDK_SHIFT_MASK);  // to the last block
  EXPECT_TRUE(window->doc.loading);
  for (int i = 0; i < 10000 && buffer_text().empty(); ++i) {
    g_usleep(1000);
    g_main_context_iteration(nullptr, FALSE);
  }
  load();
  ASSERT_FALSE(window->doc.rendered.blocks.empty());
  EXPECT_EQ(view_private(window->view).selected, window->doc.rendered.blocks.size() - 1);

  open_document(*window, write("c.md"), JumpTarget{});
  ASSERT_TRUE(window->doc.loading);
  const fs::path other = dir_ / "other.md";
  test::write_file(other, "# Other\n\nshort\n");
  set_piece_loading(before_);
  open_document(*window, other, JumpTarget{});
  load();
  for (int i = 0; i < 200; ++i) {  // the thread's answer comes and is dropped
    g_usleep(1000);
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(buffer_text(), "Other\nshort\n");
}

// The note shown, rendered again for another text size, goes in a piece at a
// time beside the shown one, which the view keeps showing as it was; then the
// new rendering is patched into it, ending as rendering at that size at once.
TEST_F(PieceLoad, ANewTextSizeRendersAgainBesideTheShownNote) {
  open_document(*window, write("a.md"), JumpTarget{});
  load();
  GtkTextBuffer* const before_buffer = buffer();
  const Shown before = shown();
  set_text_size(*window, 150);
  ASSERT_TRUE(window->doc.loading);
  EXPECT_EQ(buffer(), before_buffer);
  EXPECT_EQ(buffer_text(), before.text);
  EXPECT_EQ(test::tag_toggles(buffer()), before.toggles);
  EXPECT_EQ(window->doc.rendered.blocks, before.doc.blocks);
  EXPECT_GT(load(), 10);
  EXPECT_EQ(buffer(), before_buffer);
  const Shown in_place = shown();

  set_piece_loading(before_);
  open_document(*window, write("b.md"), JumpTarget{});
  settle();
  const Shown at_once = shown();
  EXPECT_NE(before.doc.decorations, at_once.doc.decorations);  // the tables' widths grew
  EXPECT_EQ(in_place.text, at_once.text);
  EXPECT_EQ(in_place.toggles, at_once.toggles);
  EXPECT_EQ(in_place.doc.blocks, at_once.doc.blocks);
  EXPECT_EQ(in_place.doc.decorations, at_once.doc.decorations);
  EXPECT_EQ(in_place.doc.links, at_once.doc.links);
  EXPECT_EQ(view_private(window->view).blocks.size(), at_once.doc.blocks.size());
}

// The note shown, changed on disk, renders again beside what is shown, which
// stays as it was meanwhile; it ends as rendering the new text at once, the
// block at the top of the view still there.
TEST_F(PieceLoad, AChangeOnDiskRendersAgainBesideTheShownNote) {
  const std::string added = "# Added on disk\n\n";
  present();
  auto reload = [&](const std::string& name, bool pieces) {
    const fs::path path = write(name);
    open_document(*window, path, JumpTarget{});
    load();
    EXPECT_TRUE(wait_for_rest());
    // Halfway down, as a wheel would take the reader.
    end_scroll_hold(*window);
    GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(window->view));
    gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v) / 2);
    EXPECT_TRUE(wait_for_frame());
    EXPECT_TRUE(wait_for_rest());
    stop_watching(*window);  // the change is read by hand here
    GtkTextBuffer* const shown_buffer = buffer();
    const Shown before = shown();
    const ReadingAnchor top = scroll_anchor(*window);
    EXPECT_GT(top.source, note_.size() / 4);
    test::write_file(path, added + note_);
    on_disk_changed(*window, added + note_);
    EXPECT_EQ(loading_in_place(*window), pieces);
    if (pieces) {
      EXPECT_EQ(buffer(), shown_buffer);
      EXPECT_EQ(buffer_text(), before.text);
      EXPECT_EQ(window->doc.rendered.blocks, before.doc.blocks);
      EXPECT_GT(load(), 10);
    }
    EXPECT_TRUE(wait_for_rest());
    EXPECT_TRUE(wait_for_frame());
    EXPECT_EQ(buffer(), shown_buffer);
    EXPECT_EQ(scroll_anchor(*window).source, top.source + added.size());
    return shown();
  };
  const Shown in_pieces = reload("a.md", true);
  set_piece_loading(before_);
  expect_same(in_pieces, reload("b.md", false));
}

// A command while the note renders again acts on the new text, not on the
// blocks still shown: their places are those of the text before.
TEST_F(PieceLoad, ACommandMeanwhileActsOnTheNewText) {
  const fs::path path = write("a.md");
  open_document(*window, path, JumpTarget{});
  load();
  stop_watching(*window);
  const std::string changed = "- [x] added on disk\n\n" + note_;
  test::write_file(path, changed);
  on_disk_changed(*window, changed);
  ASSERT_TRUE(loading_in_place(*window));
  run_command(*window, CommandId::UncheckAllTasks);
  load();
  std::string expected = changed;
  for (std::size_t at = 0; (at = expected.find("- [x]", at)) != std::string::npos;) expected.replace(at, 5, "- [ ]");
  EXPECT_EQ(window->doc.source, expected);
  EXPECT_EQ(test::read_file(path), expected);
}

// Leaving a block edit renders the note again beside what is shown, a key
// meanwhile acting once it is in; a change on disk while editing merges, and
// the edit goes on in the new rendering once it is in, with what was typed
// meanwhile.
TEST_F(PieceLoad, AnEditEndsOrGoesOnWhileTheNoteRendersAgain) {
  const fs::path path = write("a.md");
  open_document(*window, path, JumpTarget{});
  load();
  stop_watching(*window);
  std::size_t k = 0;
  auto edit_a_paragraph = [&] {
    const auto& blocks = window->doc.rendered.blocks;
    std::size_t seen = 0;
    k = 0;
    for (; k < blocks.size(); ++k)
      if (window->doc.source.compare(blocks[k].source_start, 11, "A paragraph") == 0 && ++seen == 30) break;
    ASSERT_LT(k, blocks.size());
    select_block(window->view, k);
    edit_block(*window, k, CaretPlacement::at_end());
    ASSERT_TRUE(window->edit);
    gtk_text_buffer_insert_interactive_at_cursor(buffer(), " typed", -1, TRUE);
  };
  auto region = [&] {
    const auto r = edit_region(*window, buffer());
    if (!r) return std::string();
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer(), &a, r->first);
    gtk_text_buffer_get_iter_at_offset(buffer(), &b, r->second);
    char* t = gtk_text_buffer_get_text(buffer(), &a, &b, TRUE);
    std::string text = t;
    g_free(t);
    return text;
  };

  edit_a_paragraph();
  simulate_key(*window, GDK_KEY_Escape, GdkModifierType(0));
  EXPECT_FALSE(window->edit);
  EXPECT_TRUE(loading_in_place(*window));
  simulate_key(*window, GDK_KEY_j, GdkModifierType(0));
  EXPECT_TRUE(loading_in_place(*window));
  load();
  EXPECT_EQ(view_private(window->view).selected, k + 1);
  const std::string saved = test::read_file(path);
  EXPECT_NE(saved.find("`code`. typed\n"), std::string::npos);
  EXPECT_EQ(window->doc.source, saved);
  const Shown in_pieces = shown();

  edit_a_paragraph();
  const std::string changed = "Added on disk.\n\n" + saved;
  test::write_file(path, changed);
  on_disk_changed(*window, changed);
  EXPECT_TRUE(loading_in_place(*window));
  EXPECT_FALSE(window->edit);
  simulate_key(*window, GDK_KEY_exclam, GDK_SHIFT_MASK);
  load();
  ASSERT_TRUE(window->edit);
  EXPECT_EQ(region(), "A paragraph with **strong** and *emphasis*, a [[Missing note]] and `code`. typed typed!");
  simulate_key(*window, GDK_KEY_Escape, GdkModifierType(0));
  load();
  EXPECT_EQ(test::read_file(path).find("Added on disk.\n\n"), 0u);

  set_piece_loading(before_);
  note_ = saved;
  open_document(*window, write("b.md"), JumpTarget{});
  settle();
  expect_same(in_pieces, shown());
}

}  // namespace
}  // namespace vesk
