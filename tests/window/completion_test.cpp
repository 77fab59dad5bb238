// Wikilink completion while editing a block: the popup follows the typed
// name, keys move and accept, Escape keeps it away for that link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <string>

#include "app/diagnostics/scripted_input.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/editing/completion_popup.hpp"
#include "app/window/editing/edit.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

constexpr auto NONE = GdkModifierType(0);

class Completion : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    present();
  }
  GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)); }
  void type(const char* text) { gtk_text_buffer_insert_interactive_at_cursor(buffer(), text, -1, TRUE); }
  void key(guint k, GdkModifierType m = NONE) { simulate_key(*window, k, m); }
  bool shown() const { return completion_visible(*window); }
  std::vector<std::string> inserts() const { return window->completion ? window->completion->inserts : std::vector<std::string>{}; }
  int selected() const {
    GtkListBoxRow* r = gtk_list_box_get_selected_row(window->completion->list);
    return r ? gtk_list_box_row_get_index(r) : -1;
  }
  // Edits the note's last block with the caret at its end.
  void edit_last(const std::string& note) {
    write_file(vault_.path() / "note.md", note);
    open_document(*window, vault_.path() / "note.md", JumpTarget{});
    edit_block(*window, view_private(window->view).blocks.size() - 1, CaretPlacement::at_end());
    ASSERT_TRUE(window->edit);
  }
  void touch(const std::string& name, int age) {
    write_file(vault_.path() / (name + ".md"), "x\n");
    const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(age);
    fs::last_write_time(vault_.path() / (name + ".md"), when);
  }

  TempDir vault_;
  test::ScopedEnv env_{"VESK_VAULT", vault_.path().string()};
};

TEST_F(Completion, TypingALinkOffersNotesAndAcceptingClosesIt) {
  touch("work/Plan", 30);
  touch("home/Plan", 20);
  touch("Apple", 10);
  edit_last("# Top\n\nSee\n");
  type(" [[");
  ASSERT_TRUE(shown());
  EXPECT_EQ(inserts(), (std::vector<std::string>{"note", "Apple", "home/Plan", "work/Plan"}));  // newest first
  EXPECT_EQ(selected(), 0);
  type("pl");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"home/Plan", "work/Plan", "Apple"}));  // by score
  key(GDK_KEY_Down);
  key(GDK_KEY_n, GDK_CONTROL_MASK);
  key(GDK_KEY_Down);
  EXPECT_EQ(selected(), 0);  // wrapped around
  key(GDK_KEY_p, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), 2);
  key(GDK_KEY_Up);
  key(GDK_KEY_Return);
  EXPECT_FALSE(shown());
  const auto [start, end] = *edit_region(*window, buffer());
  GtkTextIter a, b, c;
  gtk_text_buffer_get_iter_at_offset(buffer(), &a, start);
  gtk_text_buffer_get_iter_at_offset(buffer(), &b, end);
  char* text = gtk_text_buffer_get_text(buffer(), &a, &b, TRUE);
  EXPECT_EQ(std::string(text).substr(0, 18), "See [[work/Plan]]");
  g_free(text);
  gtk_text_buffer_get_iter_at_mark(buffer(), &c, gtk_text_buffer_get_insert(buffer()));
  EXPECT_EQ(gtk_text_iter_get_offset(&c), start + 17);
}

TEST_F(Completion, HeadingsAfterAHashAndAnExistingCloseIsKept) {
  edit_last("# Top\n\n## Second\n\nLink [[]] here\n");
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(buffer(), &it, gtk_text_buffer_get_insert(buffer()));
  // Into the link: after "Link [[".
  gtk_text_iter_set_line_offset(&it, 7);
  gtk_text_buffer_place_cursor(buffer(), &it);
  type("#");
  ASSERT_TRUE(shown());
  EXPECT_EQ(inserts(), (std::vector<std::string>{"#Top", "#Second"}));
  key(GDK_KEY_Down);
  key(GDK_KEY_Tab);
  gtk_text_buffer_get_iter_at_mark(buffer(), &it, gtk_text_buffer_get_insert(buffer()));
  GtkTextIter line = it;
  gtk_text_iter_set_line_offset(&line, 0);
  GtkTextIter line_end = line;
  gtk_text_iter_forward_to_line_end(&line_end);
  char* text = gtk_text_buffer_get_text(buffer(), &line, &line_end, TRUE);
  EXPECT_STREQ(text, "Link [[#Second]] here");
  g_free(text);
  EXPECT_EQ(gtk_text_iter_get_line_offset(&it), 16);
}

TEST_F(Completion, EscapeKeepsItAwayForThatLinkOnly) {
  touch("Plan", 5);
  edit_last("Start\n");
  type(" [[");
  ASSERT_TRUE(shown());
  key(GDK_KEY_Escape);
  EXPECT_FALSE(shown());
  EXPECT_TRUE(window->edit);  // Escape went to the popup, not the edit
  type("p");
  EXPECT_FALSE(shown());
  type("]] and [[");
  EXPECT_TRUE(shown());
  // Leaving the link hides it; so does ending the edit.
  type("a|b");
  EXPECT_FALSE(shown());
  type(" [[");
  EXPECT_TRUE(shown());
  leave_editing(*window);
  EXPECT_FALSE(shown());
}

// The vault is listed when a link's name begins and then only when it
// changes: a note made or deleted while the name is typed, in a folder left
// alone for long, is offered or dropped at the next key.
TEST_F(Completion, ChangesToTheVaultWhileTypingShowAtTheNextKey) {
  touch("work/Plan", 30);
  edit_last("Start\n");
  const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const fs::path& folder : {vault_.path(), vault_.path() / "work"})
    ::utimensat(AT_FDCWD, folder.c_str(), hour_ago, 0);
  type(" [[pl");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"Plan"}));
  write_file(vault_.path() / "work/Plans.md", "x\n");
  type("a");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"Plans", "Plan"}));
  fs::remove(vault_.path() / "work/Plan.md");
  type("n");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"Plans"}));
  // Moving back inside the name filters again, without the last letter.
  key(GDK_KEY_Left);
  EXPECT_TRUE(shown());
  EXPECT_EQ(window->completion->shown_for->text, "pla");
}

// The autosave replaces the note in its folder and leaves the vault's notes
// as they were: the listing made when the link began is kept (its date of
// the note is still the old one), and a note made or deleted by another
// program after the save still shows at the next key.
TEST_F(Completion, TheNotesOwnSaveKeepsTheListingAndOtherChangesStillShow) {
  touch("Plan", 30);
  edit_last("Start\n");
  const fs::path note = vault_.path() / "note.md";
  const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const fs::path& p : {note, vault_.path()}) ::utimensat(AT_FDCWD, p.c_str(), hour_ago, 0);
  const auto listed_date = [&] {
    for (const NoteEntry& n : window->completion->notes->choices.notes)
      if (n.name == "note") return n.modified.seconds;
    return std::int64_t{-1};
  };
  type(" [[pl");
  ASSERT_EQ(inserts(), (std::vector<std::string>{"Plan"}));
  ASSERT_EQ(listed_date(), hour_ago[0].tv_sec);

  autosave_tick(*window);
  ASSERT_EQ(test::read_file(note), "Start [[pl\n");
  type("a");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"Plan"}));
  EXPECT_EQ(listed_date(), hour_ago[0].tv_sec);

  write_file(vault_.path() / "Plans.md", "x\n");
  type("n");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"Plans", "Plan"}));  // the newer first
  fs::remove(vault_.path() / "Plan.md");
  key(GDK_KEY_Left);
  EXPECT_EQ(window->completion->shown_for->text, "pla");
  EXPECT_EQ(inserts(), (std::vector<std::string>{"Plans"}));
}

TEST_F(Completion, AClickOnARowAcceptsIt) {
  touch("Plan", 5);
  edit_last("Start\n");
  type(" [[");
  ASSERT_TRUE(shown());
  g_signal_emit_by_name(window->completion->list, "row-activated",
                        gtk_list_box_get_row_at_index(window->completion->list, 1));
  EXPECT_FALSE(shown());
  GtkTextIter line;
  gtk_text_buffer_get_iter_at_mark(buffer(), &line, gtk_text_buffer_get_insert(buffer()));
  GtkTextIter start = line;
  gtk_text_iter_set_line_offset(&start, 0);
  char* text = gtk_text_buffer_get_text(buffer(), &start, &line, TRUE);
  EXPECT_STREQ(text, "Start [[Plan]]");
  g_free(text);
}

TEST_F(Completion, NoPopupWithASelection) {
  touch("Plan", 5);
  edit_last("Start\n");
  type(" [[");
  ASSERT_TRUE(shown());
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_mark(buffer(), &b, gtk_text_buffer_get_insert(buffer()));
  a = b;
  gtk_text_iter_backward_chars(&a, 2);
  gtk_text_buffer_select_range(buffer(), &a, &b);
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace vesk
