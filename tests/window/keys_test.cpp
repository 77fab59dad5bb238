// Keys and clicks on a real window: the block cursor, edges, pages, focus
// mode, wrapping, links with their confirmation, and back and forward.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diagnostics/scripted_input.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/history.hpp"
#include "app/window/input/clicks.hpp"
#include "app/window/input/keys.hpp"
#include "app/window/reading/launch_uri.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// C++ does not turn a plain 0 into an enum by itself, hence the cast.
constexpr auto NONE = GdkModifierType(0);

// Most tests call the window's handlers directly, so each step finishes before the next check and
// the return value can be tested. The last three send real input through xdotool instead, to cover
// the path from GTK's event delivery to those handlers.
class Keys : public test::WindowFixture {
 protected:
  // Tests install launchers that capture a local vector by reference. That vector is gone once the
  // test body returns, so the launcher is replaced before the base class tears the window down.
  void TearDown() override {
    set_uri_launcher({});
    WindowFixture::TearDown();
  }
  // Returns what the handler returns: true when it took the key, false when the key is left for
  // others to handle. No GTK event is made, but the handler still looks at which widget has the
  // focus.
  bool key(guint k, GdkModifierType m = NONE) { return on_window_key(*window, k, m); }
  // For sequences such as "g" "d", where only the outcome matters: the results of the single keys
  // are dropped, and none carries a modifier.
  void keys(std::initializer_list<guint> ks) {
    for (guint k : ks) key(k);
  }
  // Empty when no block is selected. An empty optional equals no number, so a comparison with an
  // index then fails instead of reading a wrong value.
  std::optional<std::size_t> selected() const { return view_private(window->view).selected; }
  void show() { present(); }
  GtkAdjustment* vadj() const { return gtk_scrolled_window_get_vadjustment(window->scroller); }
  // Whether the buffer's last character is inside the visible area.
  bool end_visible() const {
    // Both rectangles are in buffer coordinates, so they compare without conversion. With the
    // visible area at 900+600, a last line at 1470+30 ends at 1500 and passes; one pixel lower it
    // fails. The expectation is here and not only in the caller so that a failure prints these
    // numbers.
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)), &end);
    GdkRectangle r, vis;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &end, &r);
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(window->view), &vis);
    const bool in = r.y >= vis.y && r.y + r.height <= vis.y + vis.height;
    EXPECT_TRUE(in) << "end at " << r.y << "+" << r.height << ", visible " << vis.y << "+" << vis.height;
    return in;
  }

  std::int32_t offset_of(std::string_view text) const {
    const std::string all = buffer_text();
    const auto at = all.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return static_cast<std::int32_t>(g_utf8_pointer_to_offset(all.c_str(), all.c_str() + at));
  }
  // A missing block is reported here; 9999 is then larger than any block index in these notes, so
  // the caller's comparison fails too.
  std::size_t block_of(std::string_view text) const {
    const auto b = block_at_offset(window->view, offset_of(text));
    EXPECT_TRUE(b) << text;
    return b.value_or(9999);
  }
  // The middle of the character that starts `text`, in view widget coordinates.
  std::pair<double, double> point_of(std::string_view text) const { return point_at(offset_of(text)); }
  // The iterator's rectangle is in buffer coordinates, which do not change with scrolling; the
  // handlers take widget coordinates, which do. Half the width and height aim inside the glyph,
  // away from the border with its neighbour. The result holds only until the next scroll or
  // relayout.
  std::pair<double, double> point_at(std::int32_t offset) const {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)), &it, offset);
    GdkRectangle r;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &it, &r);
    int x = 0, y = 0;
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(window->view), GTK_TEXT_WINDOW_WIDGET, r.x + r.width / 2,
                                          r.y + r.height / 2, &x, &y);
    return {x, y};
  }
  // The point is worked out anew for each click, since an earlier click may have moved the text. A
  // count of 2 or 3 stands for the second or third press of a series and sends that press alone,
  // not the ones before it.
  void click_on(std::string_view text, int count = 1) {
    const auto [x, y] = point_of(text);
    simulate_click(*window, count, x, y);
  }
  std::string cursor_over(std::string_view text) const { return cursor_at(point_of(text)); }
  // The motion handler has to run first, because it is what sets the cursor for this point. The
  // result is an empty string when the widget has no cursor or the cursor has no name.
  std::string cursor_at(std::pair<double, double> point) const {
    const auto [x, y] = point;
    on_motion(*window, x, y);
    GdkCursor* c = gtk_widget_get_cursor(GTK_WIDGET(window->view));
    return c && gdk_cursor_get_name(c) ? gdk_cursor_get_name(c) : "";
  }
};

// Gives 81 blocks, a heading and 80 paragraphs, which is more than one window can show. The blank
// line after each paragraph keeps Markdown from joining them into one block.
std::string long_note() {
  std::string note = "# Top heading\n\n";
  for (int i = 0; i < 80; ++i) note += "Paragraph " + std::to_string(i) + " of the long note.\n\n";
  return note;
}

TEST_F(Keys, TheBlockCursorSkipsHiddenBlocksAndStopsBeforeAHiddenTail) {
  TempDir dir;
  write_file(dir / "n.md", "# Tasks\n\n- [x] done first\n- [ ] open middle\n- [x] done last\n");
  // Set before the note is opened, so that its first layout already hides the done tasks.
  window->doc.hide_done = true;
  open_document(*window, dir / "n.md", JumpTarget{});
  ASSERT_EQ(selected(), block_of("Tasks"));
  EXPECT_TRUE(key(GDK_KEY_j));
  EXPECT_EQ(selected(), block_of("open middle"));  // "done first" is hidden
  EXPECT_TRUE(key(GDK_KEY_Down));
  EXPECT_EQ(selected(), block_of("open middle"));  // only a hidden block follows
  EXPECT_TRUE(key(GDK_KEY_k));
  EXPECT_EQ(selected(), block_of("Tasks"));
  // At the first block there is nothing to move to, yet the key still counts as taken.
  EXPECT_TRUE(key(GDK_KEY_k));
  EXPECT_EQ(selected(), block_of("Tasks"));
}

TEST_F(Keys, GoToTheEndAndBackToTheTopAndGForgetsItselfAfterOneKey) {
  TempDir dir;
  write_file(dir / "n.md", long_note());
  open_document(*window, dir / "n.md", JumpTarget{});
  // Scroll positions and line rectangles need a window that has been given its size.
  show();
  const std::size_t last = view_private(window->view).blocks.size() - 1;

  EXPECT_TRUE(key(GDK_KEY_G, GDK_SHIFT_MASK));
  // GTK measures lines far off the screen in idle time, so the end's position and the scroll range
  // can still change right after the jump.
  EXPECT_TRUE(wait_for_rest());
  EXPECT_EQ(selected(), last);
  EXPECT_TRUE(end_visible());

  keys({GDK_KEY_g, GDK_KEY_g});
  EXPECT_EQ(selected(), 0u);
  EXPECT_EQ(gtk_adjustment_get_value(vadj()), 0);

  keys({GDK_KEY_g, GDK_KEY_j});  // "g" then "j" moves and forgets the "g"
  EXPECT_EQ(selected(), 1u);
  EXPECT_FALSE(window->pending_g);
  // Had the "g" survived the "j", this "d" would complete "g d" and be taken.
  EXPECT_FALSE(key(GDK_KEY_d));  // a lone "d" is not a key of the map
  // The block has no link, so the message is the proof that the pair was recognized.
  keys({GDK_KEY_g, GDK_KEY_d});
  EXPECT_EQ(mode_text(), "No link in this block");

  keys({GDK_KEY_End});
  EXPECT_EQ(selected(), last);
  keys({GDK_KEY_Home});
  EXPECT_EQ(selected(), 0u);
}

TEST_F(Keys, PagesScrollNineTenthsAndTheCursorFollowsToAThirdOfTheView) {
  TempDir dir;
  write_file(dir / "n.md", long_note());
  open_document(*window, dir / "n.md", JumpTarget{});
  show();
  const double page = gtk_adjustment_get_page_size(vadj());
  // Guards the checks below: with a page size of zero, nine tenths of it would be zero as well and
  // a view that never scrolled would pass.
  ASSERT_GT(page, 100);

  EXPECT_TRUE(key(GDK_KEY_space));
  // A page of 700 pixels scrolls to 630; the tolerance of 1 allows for rounding.
  EXPECT_NEAR(gtk_adjustment_get_value(vadj()), page * 0.9, 1);
  ASSERT_TRUE(selected());
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(window->view), &vis);
  // With the visible area at 630+700, the line is at 630 + 233 = 863. The selected block must
  // start at or above it and end at or below it, so a block that merely lies somewhere in view is
  // not enough.
  const int third = vis.y + vis.height / 3;
  auto iters = block_iters(window->view, *selected());
  ASSERT_TRUE(iters);
  GdkRectangle start, end;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &iters->first, &start);
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(window->view), &iters->second, &end);
  EXPECT_LE(start.y, third);
  EXPECT_GE(end.y + end.height, third);

  EXPECT_TRUE(key(GDK_KEY_b));
  EXPECT_EQ(gtk_adjustment_get_value(vadj()), 0);
  EXPECT_TRUE(key(GDK_KEY_Page_Up));  // clamped at the top
  EXPECT_EQ(gtk_adjustment_get_value(vadj()), 0);
}

TEST_F(Keys, CodeFilesScrollByLinesWrapOnWAndHaveNoBlockKeys) {
  TempDir dir;
  std::string code;
  // The 150 letters make each line too wide for the window and hold no space to break at, and 200
  // lines make the file taller than it. Both directions can therefore scroll.
  for (int i = 0; i < 200; ++i) code += "value_" + std::to_string(i) + " = " + std::string(150, 'x') + "\n";
  write_file(dir / "tool.py", code);
  open_document(*window, dir / "tool.py", JumpTarget{});
  show();
  ASSERT_TRUE(window->doc.kind.is_code());

  EXPECT_TRUE(key(GDK_KEY_j));
  // Without blocks, "j" scrolls by a fixed 60 pixels. One "k" undoes that, and the "Up" after it
  // is taken but stays at 0.
  EXPECT_EQ(gtk_adjustment_get_value(vadj()), 60);
  EXPECT_FALSE(selected());
  EXPECT_TRUE(key(GDK_KEY_k));
  EXPECT_TRUE(key(GDK_KEY_Up));
  EXPECT_EQ(gtk_adjustment_get_value(vadj()), 0);

  EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(window->view)), GTK_WRAP_NONE);
  EXPECT_TRUE(key(GDK_KEY_w));
  EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(window->view)), GTK_WRAP_CHAR);
  GtkPolicyType h, v;
  gtk_scrolled_window_get_policy(window->scroller, &h, &v);
  // Wrapped lines have no hidden width, so the horizontal scrollbar is off until wrapping is
  // switched back.
  EXPECT_EQ(h, GTK_POLICY_NEVER);
  EXPECT_TRUE(key(GDK_KEY_w));
  EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(window->view)), GTK_WRAP_NONE);
  gtk_scrolled_window_get_policy(window->scroller, &h, &v);
  EXPECT_EQ(h, GTK_POLICY_AUTOMATIC);

  // These keys are refused in a code file: the handler returns false and nothing is selected.
  EXPECT_FALSE(key(GDK_KEY_v));
  EXPECT_FALSE(key(GDK_KEY_h));
  EXPECT_FALSE(key(GDK_KEY_k, GDK_ALT_MASK));
  EXPECT_FALSE(key(GDK_KEY_Up, GDK_CONTROL_MASK));

  EXPECT_TRUE(key(GDK_KEY_G, GDK_SHIFT_MASK));
  EXPECT_TRUE(wait_for_rest());
  EXPECT_GT(gtk_adjustment_get_value(vadj()), 0);
  EXPECT_TRUE(end_visible());
}

TEST_F(Keys, FocusModeTogglesAndEscapeIsAlwaysTaken) {
  TempDir dir;
  write_file(dir / "n.md", "# Title\n\nA paragraph.\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  EXPECT_TRUE(key(GDK_KEY_f));
  EXPECT_TRUE(view_private(window->view).focus_mode);
  EXPECT_NE(mode_text().find("focus"), std::string::npos);
  EXPECT_TRUE(key(GDK_KEY_Escape));
  EXPECT_FALSE(view_private(window->view).focus_mode);
  EXPECT_EQ(mode_text().find("focus"), std::string::npos);
  // With focus mode already off there is nothing left to leave, but Escape is still taken and does
  // not turn the mode on.
  EXPECT_TRUE(key(GDK_KEY_Escape));
  EXPECT_FALSE(view_private(window->view).focus_mode);
  EXPECT_FALSE(key(GDK_KEY_K, GDK_SHIFT_MASK));
  EXPECT_FALSE(key(GDK_KEY_s));
}

TEST_F(Keys, WikilinksOpenThroughTheVaultAndBackAndForwardReturn) {
  TempDir dir;
  // Has to be in place before the note is opened and its links are followed, so that [[b]] and
  // [[c]] are looked up in the temporary directory.
  test::ScopedEnv vault("VESK_VAULT", dir.path().string());
  write_file(dir / "a.md", "# A\n\nFirst paragraph.\n\nSee [[b#second part]] for more.\n\n[[c|Cee note]]\n\n[[#Far|Far away]]\n\n## Far\n");
  write_file(dir / "b.md", "# B\n\nIntro.\n\n## Second part\n\nBody.\n");
  write_file(dir / "c.md", "# C\n");
  open_document(*window, dir / "a.md", JumpTarget{});
  keys({GDK_KEY_j, GDK_KEY_j});
  ASSERT_EQ(selected(), block_of("See"));

  keys({GDK_KEY_g, GDK_KEY_d});
  ASSERT_EQ(window->doc.path, dir / "b.md");
  EXPECT_EQ(selected(), block_of("Second part"));  // the fragment ignores case
  ASSERT_EQ(window->doc.back.size(), 1u);
  EXPECT_EQ(window->doc.back[0].path, dir / "a.md");

  // Going back restores the block as well as the note, and moves the entry to the forward list.
  // Control with "i" and "o" then walks the same two lists, so after one step each way forward
  // again holds one entry.
  EXPECT_TRUE(key(GDK_KEY_Left, GDK_ALT_MASK));
  ASSERT_EQ(window->doc.path, dir / "a.md");
  EXPECT_EQ(selected(), block_of("See"));
  EXPECT_EQ(window->doc.forward.size(), 1u);
  EXPECT_TRUE(key(GDK_KEY_i, GDK_CONTROL_MASK));
  EXPECT_EQ(window->doc.path, dir / "b.md");
  EXPECT_TRUE(key(GDK_KEY_o, GDK_CONTROL_MASK));
  EXPECT_EQ(window->doc.path, dir / "a.md");
  EXPECT_EQ(window->doc.forward.size(), 1u);

  // Return on a block that is only a link follows it; a new note empties forward.
  key(GDK_KEY_j);
  ASSERT_EQ(selected(), block_of("Cee note"));
  EXPECT_TRUE(key(GDK_KEY_Return));
  EXPECT_EQ(window->doc.path, dir / "c.md");
  EXPECT_TRUE(window->doc.forward.empty());
  // Only a.md is in the list: going back had taken its earlier entry out, and following the link
  // put it in again.
  EXPECT_EQ(window->doc.back.size(), 1u);

  EXPECT_TRUE(key(GDK_KEY_i, GDK_CONTROL_MASK));
  EXPECT_EQ(mode_text(), "Nothing to go forward to");
  // The first step returns to a.md and uses up the last entry, so the second finds the list empty
  // and says so.
  key(GDK_KEY_o, GDK_CONTROL_MASK);
  EXPECT_TRUE(key(GDK_KEY_o, GDK_CONTROL_MASK));
  EXPECT_EQ(mode_text(), "Nothing to go back to");

  // A link into the same note jumps without a history entry.
  ASSERT_EQ(window->doc.path, dir / "a.md");
  const std::size_t back = window->doc.back.size();
  // "g g" selects block 0 and four "j" reach block 4, the link "Far away".
  keys({GDK_KEY_g, GDK_KEY_g, GDK_KEY_j, GDK_KEY_j, GDK_KEY_j, GDK_KEY_j});
  ASSERT_EQ(selected(), block_of("Far away"));
  keys({GDK_KEY_g, GDK_KEY_d});
  // The line break picks the heading; plain "Far" would match the link text "Far away" first.
  EXPECT_EQ(selected(), block_of("Far\n"));
  EXPECT_EQ(window->doc.back.size(), back);
}

TEST_F(Keys, HistoryIsRecordedOnRequestAndNeverWithoutAPath) {
  TempDir dir;
  open_document(*window, dir / "n.md", JumpTarget{});
  write_file(dir / "a.md", "# A\n");
  open_from_request(*window, dir / "a.md", JumpTarget{}, true);
  EXPECT_EQ(window->doc.back.size(), 1u);  // the new file before it
  open_from_request(*window, dir / "n.md", JumpTarget{}, false);
  EXPECT_EQ(window->doc.back.size(), 1u);

  window->doc.path.reset();  // as for text piped in
  EXPECT_FALSE(current_location(*window));
  // Asked to record, but without a path there is no location to store, so the list keeps its one
  // entry.
  push_history(*window, true);
  EXPECT_EQ(window->doc.back.size(), 1u);
}

TEST_F(Keys, ClicksFollowLinksAfterAConfirmationForUntrustedSchemes) {
  TempDir dir;
  std::vector<std::string> launched;
  // Collects the addresses in place of opening them, so the test can count launches.
  set_uri_launcher([&](GtkWindow*, const std::string& uri) { launched.push_back(uri); });
  // The last link's scheme is in capitals to show that it is matched without regard to case, while
  // the address is handed on as it was written.
  write_file(dir / "n.md", "[ftp here](ftp://host/f) and [other](gopher://x)\n\n[web here](HTTPS://example.org)\n\nplain words here\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  show();

  EXPECT_EQ(cursor_over("ftp here"), "pointer");
  EXPECT_EQ(cursor_over("plain"), "default");

  click_on("ftp here");
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(mode_text(), "Opens ftp://host/f \u00b7 do that again to open it");
  EXPECT_TRUE(window->click_acted);
  click_on("ftp here", 2);  // the double click that follows: no edit, the mark is cleared
  EXPECT_FALSE(window->click_acted);
  // The second single click on the same link confirms it; the double click in between neither
  // launched it nor reset the question.
  click_on("ftp here");
  EXPECT_EQ(launched, (std::vector<std::string>{"ftp://host/f"}));

  // "other" becomes the link waiting for confirmation, so the next click on "ftp here" only asks
  // again and the count stays at 1. The click after that launches it.
  click_on("other");  // another URL in between restarts the confirmation
  click_on("ftp here");
  EXPECT_EQ(launched.size(), 1u);
  click_on("ftp here");
  EXPECT_EQ(launched.size(), 2u);

  click_on("web here");
  EXPECT_EQ(launched.back(), "HTTPS://example.org");

  click_on("plain");
  EXPECT_EQ(selected(), block_of("plain"));
  EXPECT_FALSE(window->click_acted);

  // Right of a line's end there is no glyph: nothing happens.
  simulate_click(*window, 1, 960, point_of("ftp here").second);
  EXPECT_EQ(selected(), block_of("plain"));

  // Button 8 is the back button of a mouse. The history is empty here, so the message shows that
  // the button was understood.
  on_click(*window, 8, 1, 10, 10);
  EXPECT_EQ(mode_text(), "Nothing to go back to");
}

TEST_F(Keys, TripleClicksActLikeSingleOnesAndTheEndOfADragDoesNothing) {
  TempDir dir;
  std::vector<std::string> launched;
  set_uri_launcher([&](GtkWindow*, const std::string& uri) { launched.push_back(uri); });
  write_file(dir / "n.md", "# Title\n\n- [ ] a task\n\n[web](https://example.org)\n\nlast words\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  show();
  ASSERT_EQ(window->doc.rendered.tasks.size(), 1u);
  EXPECT_EQ(cursor_at(point_at(window->doc.rendered.tasks[0].buffer_offset + 1)), "pointer");  // a task box
  EXPECT_EQ(cursor_over("Title"), "default");

  click_on("last words", 3);
  EXPECT_EQ(selected(), block_of("last words"));
  click_on("web", 3);
  EXPECT_EQ(launched.size(), 1u);

  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, offset_of("Title"));
  gtk_text_buffer_get_iter_at_offset(buffer, &b, offset_of("Title") + 3);
  // Leaves a non-empty selection, as a drag does. While it stands, a click neither moves the block
  // cursor nor follows a link, so selecting text by mouse has no side effects.
  gtk_text_buffer_select_range(buffer, &a, &b);
  click_on("Title");
  EXPECT_EQ(selected(), block_of("last words"));
  click_on("web");
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(Keys, TheSwitcherAndTheFindBarTakeKeysBeforeTheReadingMap) {
  TempDir dir;
  write_file(dir / "n.md", "# Title\n\nOne.\n\nTwo.\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  show();
  GtkWindow* win = GTK_WINDOW(window->window);

  // Switcher shown, focus in the text: a letter moves the focus to its entry
  // without selecting the entry's text, and is not typed by the dispatcher.
  gtk_editable_set_text(GTK_EDITABLE(window->switcher_entry), "abc");
  gtk_widget_set_visible(GTK_WIDGET(window->switcher), TRUE);
  // Puts the focus outside the switcher, since the handler treats a key differently once the entry
  // has it.
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  EXPECT_TRUE(key(GDK_KEY_j));
  EXPECT_EQ(selected(), 0u);
  GtkWidget* focus = gtk_window_get_focus(win);
  ASSERT_TRUE(focus);
  // The focus lands on a text widget inside the entry, not on the entry itself, so the test asks
  // for an ancestor.
  EXPECT_TRUE(gtk_widget_is_ancestor(focus, GTK_WIDGET(window->switcher_entry)));
  int start = 0, end = 0;
  // Taking the focus normally selects an entry's whole text, and the next letter typed would then
  // replace "abc".
  EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(window->switcher_entry), &start, &end));
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(window->switcher_entry))), "abc");
  EXPECT_FALSE(key(GDK_KEY_j));  // the focus is in the switcher: its entry handles keys
  gtk_widget_set_visible(GTK_WIDGET(window->switcher), FALSE);

  // Find bar shown, focus in the text: reading keys work, Escape closes the bar.
  gtk_widget_set_visible(GTK_WIDGET(window->find_entry), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(window->find_prompt), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(window->message_label), FALSE);
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  EXPECT_TRUE(key(GDK_KEY_j));
  EXPECT_EQ(selected(), 1u);
  EXPECT_TRUE(key(GDK_KEY_Escape));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->find_entry)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->find_prompt)));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->message_label)));

  // In a block selection, "j" still moves the cursor through the reading map.
  window->doc.selection_anchor = 1;
  EXPECT_TRUE(key(GDK_KEY_j));
  EXPECT_EQ(selected(), 2u);
}

// Runs an xdotool command line in the background; the main loop keeps going.
void xdotool(const std::string& args) {
  // The string is split by shell quoting rules, but no shell runs, so quotes work while variables
  // and pipes do not. The asserts return from this function only; the calling test goes on and
  // fails by its own checks.
  GError* error = nullptr;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(("xdotool " + args).c_str(), nullptr, &argv, &error));
  ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error));
  g_strfreev(argv);
}

// A real key press reaches the window's map before the focused view.
TEST_F(Keys, ARealKeyGoesThroughTheWindowMap) {
  TempDir dir;
  write_file(dir / "real-key.md", "# Title\n\nOne.\n\nTwo.\n");
  open_document(*window, dir / "real-key.md", JumpTarget{});
  show();
  // With the focus in the text view, the view would be next in line for the "j" if the window's
  // map did not take it first.
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  xdotool("search --sync --name '^real-key.md$' windowfocus --sync %1 key j j");
  // Monotonic time is in microseconds, so this waits at most five seconds. The loop keeps running
  // the main loop, without which the keys would never arrive.
  const gint64 until = g_get_monotonic_time() + 5000000;
  while (selected() != 2u && g_get_monotonic_time() < until) settle(20);
  EXPECT_EQ(selected(), 2u);
}

// A real `o` on a note taller than the window opens a new block below the
// current one, and real typing fills it; the frames that follow each key
// paint without GTK finding a widget unallocated (the window tests fail on
// any warning). Near the end, the typed line's new height moves the scrollbar.
TEST_F(Keys, ARealNewBlockKeyOnATallNoteDrawsCleanly) {
  // As the application runs: without animations (then a frame follows the key at once).
  struct NoAnimations {
    // The setting belongs to the whole process. Restoring it in the destructor also covers an
    // assert that leaves the test early.
    NoAnimations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr); }
    ~NoAnimations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr); }
  } no_animations;
  // The first run opens the block below the heading. The second goes to the last block, 80, and up
  // two to 78, so the new line is near the end.
  for (const char* keys : {"o", "G k k o"}) {
    SCOPED_TRACE(keys);
    TempDir dir;
    write_file(dir / "real-o.md", long_note());
    open_document(*window, dir / "real-o.md", JumpTarget{});
    show();
    // Makes sure the note is more than two windows tall, otherwise the scrollbar case would not be
    // tested.
    ASSERT_GT(gtk_adjustment_get_upper(vadj()), 2 * gtk_adjustment_get_page_size(vadj()));
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
    xdotool(std::string("search --sync --name '^real-o.md$' windowfocus --sync %1 key --delay 150 ") + keys +
            " type --delay 120 'xy z w'");
    // Ten seconds, because the delays between the typed keys already use up part of the time.
    const gint64 until = g_get_monotonic_time() + 10000000;
    while (!(window->edit && buffer_text().find("xy z w") != std::string::npos) && g_get_monotonic_time() < until)
      settle(20);
    ASSERT_TRUE(window->edit);
    EXPECT_NE(buffer_text().find("xy z w"), std::string::npos);
    EXPECT_TRUE(wait_for_frame());
    EXPECT_TRUE(wait_for_rest());
    // Sent straight to the handler; the frames that follow it are drawn under the same check for
    // warnings as those after the typing.
    key(GDK_KEY_Escape);
    EXPECT_TRUE(wait_for_frame());
    EXPECT_TRUE(wait_for_rest());
  }
}

// A real pointer click, through the view's click gesture beside the text
// view's own, moves the block cursor.
TEST_F(Keys, ARealClickReachesTheClickHandler) {
  TempDir dir;
  write_file(dir / "real-click.md", "# Title\n\nOne.\n\nTwo words here.\n");
  open_document(*window, dir / "real-click.md", JumpTarget{});
  show();
  const auto [x, y] = point_of("words");
  // The window is raised first, since a pointer click goes to whatever window is on top at that
  // point.
  xdotool("search --sync --name '^real-click.md$' windowraise %1 mousemove --window %1 " +
          std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) + " click 1");
  const gint64 until = g_get_monotonic_time() + 5000000;
  while (selected() != block_of("words") && g_get_monotonic_time() < until) settle(20);
  // Repeats the loop's condition, so that running out of time shows up as a failure with both
  // values.
  EXPECT_EQ(selected(), block_of("words"));
}

}  // namespace
}  // namespace vesk
