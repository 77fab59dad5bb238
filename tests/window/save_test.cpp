// Saving, autosave and following the file on disk, in a window.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <utility>

#include "app/diagnostics/scripted_input.hpp"
#include "app/edit/save_note.hpp"
#include "app/vault/dates.hpp"
#include "app/window/document/disk.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/editing/edit.hpp"
#include "core/config.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Counts writes; fails them with `error` while it is set.
struct Writes {
  // Counts attempts, failed ones included, because the writer increments it before it looks at
  // `error`.
  int count = 0;
  // An errno value such as ENOSPC. At 0 the writer passes the text on to the real save_note.
  int error = 0;
};

// Fixture for tests that need to see or break writes. Between SetUp and TearDown every call of the
// installed note writer goes through `writes_`, so a test can assert how many writes were tried
// and choose the error they end with.
class Save : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The lambda captures `this`, so it must not stay installed beyond this fixture. The writer it
    // replaces is kept for TearDown to put back.
    previous_ = set_note_writer([this](const fs::path& path, std::string_view text) -> Status {
      ++writes_.count;
      // Returns before save_note is called, so a simulated failure leaves the file exactly as it
      // was. The tests rely on this when they compare the disk's text after a failed save.
      if (writes_.error) return system_error(writes_.error);
      return save_note(path, text);
    });
  }
  void TearDown() override {
    // Put back before the base class tears down, so that a write made while the window goes away
    // no longer reaches `writes_`.
    set_note_writer(std::move(previous_));
    WindowFixture::TearDown();
  }

  void open(const fs::path& path) {
    open_document(*window, path, JumpTarget{});
    settle();
  }
  // An edit of the whole file in the view, as the editing keys leave it.
  void edit_whole_file() {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    // The start mark has left gravity and the end mark right gravity, so text inserted at either
    // edge falls between them. With left gravity at the end, what type_at_end adds would lie
    // outside the edit.
    gtk_text_buffer_create_mark(b, EDIT_START_MARK, &s, TRUE);
    gtk_text_buffer_create_mark(b, EDIT_END_MARK, &e, FALSE);
    ActiveEdit edit;
    edit.whole_file = true;
    // The edit ends at the source's last byte and starts from the source as its initial text, so
    // it counts as unchanged until something is typed.
    edit.source_end = window->doc.source.size();
    edit.initial_text = window->doc.source;
    // Set last, so that code which finds an edit also finds both marks.
    window->edit = edit;
  }
  void type_at_end(const char* text) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
    GtkTextIter e;
    // The end of the buffer is also where the end mark of edit_whole_file stands, and its right
    // gravity moves it past the new text.
    gtk_text_buffer_get_end_iter(b, &e);
    gtk_text_buffer_insert(b, &e, text, -1);
  }

  TempDir dir_;
  Writes writes_;
  NoteWriter previous_;
};

TEST_F(Save, WritesOnlyWhatChanged) {
  write_file(dir_ / "n.md", "text\n");
  open(dir_ / "n.md");
  // Even a forced save succeeds without writing when the source equals what was saved.
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_EQ(writes_.count, 0);

  // Assigning the source directly takes the place of an edit. The save compares it with the last
  // saved text.
  window->doc.source = "text, changed\n";
  EXPECT_TRUE(save_document(*window, false));
  EXPECT_EQ(read_file(dir_ / "n.md"), "text, changed\n");
  // The save above made the new text the saved one, so forcing another leaves the count at 1.
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_EQ(writes_.count, 1);

  // A new note stays unwritten until it has text; its folder is made then.
  open(dir_ / "new.md");
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_FALSE(fs::exists(dir_ / "new.md"));
  // The folder `made` does not exist yet, so this save has to create it before it can write the
  // note.
  window->doc.path = dir_ / "made/new.md";
  window->doc.source = "first\n";
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_EQ(read_file(dir_ / "made/new.md"), "first\n");
  EXPECT_TRUE(window->doc.on_disk);
}

TEST_F(Save, StandardInputAndRefusalPagesCountAsSaved) {
  // The explicit length 3 matters: built from the literal alone, the string would end at the NUL
  // and hold just "a", which is plain text.
  write_file(dir_ / "bin.md", std::string("a\0b", 3));
  open(dir_ / "bin.md");
  window->doc.source = "changed";
  // Reports success although the source was changed, and the count of 0 shows that the bytes on
  // disk were never at risk.
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_EQ(writes_.count, 0);
  EXPECT_EQ(read_file(dir_ / "bin.md"), std::string("a\0b", 3));
}

TEST_F(Save, AFailedWriteLeavesABannerUntilAWriteSucceeds) {
  write_file(dir_ / "n.md", "text\n");
  open(dir_ / "n.md");
  window->doc.source = "mine\n";
  writes_.error = ENOSPC;
  EXPECT_FALSE(save_document(*window, false));
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 the disk is full");
  EXPECT_TRUE(mode_has_class("error"));
  // A second failure with another cause has to replace the banner's reason, not leave the first
  // one standing.
  writes_.error = EACCES;
  save_now(*window);
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 you don't have permission to write it");
  EXPECT_EQ(read_file(dir_ / "n.md"), "text\n");

  writes_.error = 0;
  // Nothing was edited since the failures. The retry writes because a failed write must not mark
  // the source as saved.
  save_now(*window);
  EXPECT_EQ(mode_text(), "Saved");
  EXPECT_FALSE(window->doc.not_saved_banner);
  EXPECT_EQ(read_file(dir_ / "n.md"), "mine\n");
}

// A note the user made read-only: the real write refuses it and the window
// says why; the note on disk keeps its text and its mode.
TEST_F(Save, AReadOnlyNoteIsNotSaved) {
  const fs::path p = dir_ / "locked.md";
  write_file(p, "text\n");
  // `writes_.error` stays 0 in this test, so the refusal comes from save_note itself and not from
  // the fixture.
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  open(p);
  window->doc.source = "mine\n";
  EXPECT_FALSE(save_document(*window, true));
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 you don't have permission to write it");
  EXPECT_EQ(read_file(p), "text\n");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission bits. A save that replaced the file
  // or loosened its mode to get through would show here.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Save, ASaveMergesAChangeMadeOnDiskMeanwhile) {
  write_file(dir_ / "n.md", "# A\n\none\n\ntwo\n");
  open(dir_ / "n.md");
  // The common base is one/two. The window changes the second paragraph to dos and the disk
  // changes the first to uno, so the two changes don't overlap and the merge is uno/dos.
  window->doc.source = "# A\n\none\n\ndos\n";
  write_file(dir_ / "n.md", "# A\n\nuno\n\ntwo\n");

  // An autosave leaves it to the re-check, which reads twice and then merges.
  EXPECT_TRUE(save_document(*window, false));
  EXPECT_EQ(read_file(dir_ / "n.md"), "# A\n\nuno\n\ntwo\n");
  EXPECT_TRUE(window->doc.recheck_timer);
  // Waits for the re-check to finish, but at most 100 rounds, so a timer that never clears fails
  // the expectations below and doesn't hang the test.
  for (int i = 0; i < 100 && window->doc.recheck_timer; ++i) settle(20);
  EXPECT_EQ(read_file(dir_ / "n.md"), "# A\n\nuno\n\ndos\n");
  EXPECT_EQ(window->doc.source, "# A\n\nuno\n\ndos\n");
  EXPECT_EQ(mode_text(), "Merged changes from disk");

  // A forced save (leaving, ctrl s) merges at once; both versions of a
  // paragraph changed on both sides stay.
  window->doc.source = "# A\n\nmine\n\ndos\n";
  write_file(dir_ / "n.md", "# A\n\ntheirs\n\ndos\n");
  EXPECT_TRUE(save_document(*window, true));
  const std::string merged = read_file(dir_ / "n.md");
  EXPECT_LT(merged.find("mine"), merged.find("theirs"));
  // The merged text becomes the new base. If the older text stayed in `saved`, the next comparison
  // would take the merge for an unsaved change.
  EXPECT_EQ(window->doc.saved, merged);
  EXPECT_EQ(mode_text(), "Changed here and on disk: kept both versions, yours first");
}

TEST_F(Save, TheUpdatedDateFollowsTheConfiguration) {
  GDateTime* fixed = g_date_time_new_local(2026, 3, 4, 10, 0, 0);
  // The clock hands out a new reference on each call, which its caller releases. The test keeps
  // its own until the end.
  const DateClock real = set_date_clock([fixed] { return g_date_time_ref(fixed); });
  const std::string note = "---\nupdated: 2020-01-01\ntitle: x\n---\n\ntext\n";
  write_file(dir_ / "n.md", note);

  open(dir_ / "n.md");
  window->doc.source += "more\n";
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_NE(read_file(dir_ / "n.md").find("updated: 2020-01-01"), std::string::npos);  // off by default

  Config config = load_config();
  config.bump_updated = true;
  ASSERT_TRUE(save_config(config));
  write_file(dir_ / "n.md", note);
  open(dir_ / "n.md");
  // Taken before the save, to show further down that the rendered date really changed and wasn't
  // already the new one.
  const std::string shown = buffer_text();
  window->doc.source += "more\n";
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_NE(read_file(dir_ / "n.md").find("updated: 2026-03-04"), std::string::npos);
  EXPECT_NE(window->doc.source.find("updated: 2026-03-04"), std::string::npos);
  // Position 0 means that the rendered front matter opens the buffer. It shows the field without
  // the colon it has in the source.
  ASSERT_EQ(shown.find("updated 2020-01-01"), 0u) << shown;
  EXPECT_EQ(buffer_text().find("updated 2026-03-04"), 0u) << buffer_text();

  // Not while the front matter itself is edited.
  write_file(dir_ / "n.md", note);
  open(dir_ / "n.md");
  ActiveEdit front;
  front.source_end = 30;
  window->edit = front;
  window->doc.source += "more\n";
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_NE(read_file(dir_ / "n.md").find("updated: 2020-01-01"), std::string::npos);
  window->edit.reset();

  // The real clock goes back before the unref below, because the test's clock holds a bare pointer
  // to `fixed`.
  set_date_clock(real);
  g_date_time_unref(fixed);
}

TEST_F(Save, CtrlSWhereNothingCanBeWrittenSaysSo) {
  // No document at all.
  simulate_key(*window, GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ(mode_text(), "Nothing to save");

  // A refusal page: a file that isn't text.
  write_file(dir_ / "bin.md", std::string("a\0b", 3));
  open(dir_ / "bin.md");
  simulate_key(*window, GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ(mode_text(), "Nothing was saved \u00b7 this file couldn't be read");

  // Text piped in has no file.
  const fs::path capture = fs::path(getenv("XDG_RUNTIME_DIR")) / "vesk-stdin-4243-0.md";
  write_file(capture, "piped\n");
  open(capture);
  ASSERT_FALSE(window->doc.path);
  simulate_key(*window, GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ(mode_text(), "Nothing was saved \u00b7 stdin has no file");
  // Covers all three cases above: none of them reached the writer.
  EXPECT_EQ(writes_.count, 0);
}

TEST_F(Save, TheUpdatedDateWrittenDuringAnEditIsTheWindowsOwn) {
  GDateTime* fixed = g_date_time_new_local(2026, 3, 4, 10, 0, 0);
  const DateClock real = set_date_clock([fixed] { return g_date_time_ref(fixed); });
  Config config = load_config();
  config.bump_updated = true;
  ASSERT_TRUE(save_config(config));
  write_file(dir_ / "n.md", "---\nupdated: 2020-01-01\n---\n\nfirst\n\nsecond\n");
  open(dir_ / "n.md");
  stop_watching(*window);  // the disk is read by hand here
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  // Block 0 is the front matter and block 1 is "first", so block 2 is "second".
  select_block(window->view, 2);
  edit_block(*window, 2, CaretPlacement::at_end());
  ASSERT_TRUE(window->edit);
  gtk_text_buffer_insert_interactive_at_cursor(buffer, " more", -1, TRUE);

  // The autosave while the block is edited writes today's date, and the
  // window's text and its rendered front matter take it too.
  EXPECT_TRUE(save_document(*window, false));
  EXPECT_EQ(read_file(dir_ / "n.md"), "---\nupdated: 2026-03-04\n---\n\nfirst\n\nsecond more\n");
  // The source takes the new date but still says "second": the words typed in the open block are
  // in the file and the buffer, and not yet in the source.
  EXPECT_EQ(window->doc.source, "---\nupdated: 2026-03-04\n---\n\nfirst\n\nsecond\n");
  EXPECT_EQ(buffer_text().find("updated 2026-03-04"), 0u) << buffer_text();

  // Typing on while another program changes the date and the first block:
  // both changes merge, and the note keeps one front matter.
  gtk_text_buffer_insert_interactive_at_cursor(buffer, " again", -1, TRUE);
  // Against the last save the disk changes the date and the first block, while the window adds "
  // again" to the last one.
  write_file(dir_ / "n.md", "---\nupdated: 2027-01-01\n---\n\nFIRST\n\nsecond more\n");
  // The first check only remembers the new text. The second reads the same again and merges it.
  check_disk(*window);
  check_disk(*window);
  EXPECT_EQ(mode_text(), "Merged changes from disk");
  const std::string merged = read_file(dir_ / "n.md");
  // The date ends as the clock's 2026-03-04 and not as the disk's 2027-01-01, while FIRST comes
  // from the disk and " again" from the open edit.
  EXPECT_EQ(merged, "---\nupdated: 2026-03-04\n---\n\nFIRST\n\nsecond more again\n");
  EXPECT_EQ(current_text(*window), merged);
  EXPECT_TRUE(window->edit);  // the edit goes on
  window->edit.reset();

  set_date_clock(real);
  g_date_time_unref(fixed);
}

TEST_F(Save, TypingIsSavedOnceASecondAfterItStops) {
  write_file(dir_ / "tool.py", "a = 1\n");
  open(dir_ / "tool.py");
  edit_whole_file();
  type_at_end("b = 2\n");
  settle(300);
  type_at_end("c = 3\n");  // postpones the save
  // 700 ms after the first insertion and 400 ms after the second, so no write is due yet.
  settle(400);
  EXPECT_EQ(writes_.count, 0);
  // Now 1200 ms have passed since the last insertion. One write carries both lines.
  settle(800);
  EXPECT_EQ(writes_.count, 1);
  EXPECT_EQ(read_file(dir_ / "tool.py"), "a = 1\nb = 2\nc = 3\n");
  EXPECT_FALSE(window->doc.autosave_timer);
  EXPECT_EQ(current_text(*window), "a = 1\nb = 2\nc = 3\n");
  window->edit.reset();
}

TEST_F(Save, LosingTheFocusSaves) {
  write_file(dir_ / "n.md", "text\n");
  open(dir_ / "n.md");
  window->doc.source = "mine\n";
  // Emits the notification without a real change of focus. The handlers run inside this call, so
  // the file can be read right after it.
  g_object_notify(G_OBJECT(window->window), "is-active");  // the window isn't active
  EXPECT_EQ(read_file(dir_ / "n.md"), "mine\n");
}

// Adds nothing to Save. It gives the tests about the file on disk a suite name of their own, which
// TEST_F takes from the fixture class.
class Disk : public Save {};

TEST_F(Disk, ANewTextIsTakenOnlyWhenTwoReadsAgree) {
  write_file(dir_ / "n.md", "old\n");
  open(dir_ / "n.md");
  stop_watching(*window);  // the reads are driven by hand here
  write_file(dir_ / "n.md", "half");
  check_disk(*window);
  EXPECT_EQ(window->doc.pending_read, "half");
  write_file(dir_ / "n.md", "whole\n");
  // "whole" differs from the pending "half", so it only replaces it as the pending text and the
  // window keeps "old".
  check_disk(*window);
  EXPECT_EQ(window->doc.source, "old\n");
  // The third read agrees with the second, and only now is the text taken.
  check_disk(*window);
  EXPECT_EQ(window->doc.source, "whole\n");
  EXPECT_EQ(window->doc.saved, "whole\n");
  EXPECT_FALSE(window->doc.pending_read);
  EXPECT_EQ(mode_text(), "Reloaded: changed on disk");
  EXPECT_EQ(buffer_text(), "whole\n");
}

TEST_F(Disk, TheMonitorReloadsACleanWindow) {
  write_file(dir_ / "n.md", "# Title\n\nold text\n");
  open(dir_ / "n.md");
  ASSERT_TRUE(window->doc.monitor);
  write_file(dir_ / "n.md", "# Title\n\nnew text\n");
  for (int i = 0; i < 150 && window->doc.source != "# Title\n\nnew text\n"; ++i) settle(20);
  EXPECT_EQ(window->doc.source, "# Title\n\nnew text\n");
  EXPECT_NE(buffer_text().find("new text"), std::string::npos);
  EXPECT_EQ(mode_text(), "Reloaded: changed on disk");
  // A reload takes the disk's text as it is, so there is nothing to write back.
  EXPECT_EQ(writes_.count, 0);
}

TEST_F(Disk, ACodeConflictIsMarkedAndNotSaved) {
  write_file(dir_ / "a.py", "a\nb\nc\n");
  open(dir_ / "a.py");
  stop_watching(*window);
  // Both sides change the middle line b. In a code file the two versions are set between conflict
  // markers, unlike in a note, where both paragraphs are kept.
  window->doc.source = "a\nmine\nc\n";
  write_file(dir_ / "a.py", "a\ntheirs\nc\n");
  check_disk(*window);
  check_disk(*window);
  EXPECT_EQ(mode_text(), "CONFLICT MARKERS FROM A MERGE \u00b7 fix them, then ctrl s");
  EXPECT_NE(window->doc.source.find("<<<<<<<"), std::string::npos);
  // The marked text stays in the window, so other programs still read a file without markers.
  EXPECT_EQ(read_file(dir_ / "a.py"), "a\ntheirs\nc\n");
  EXPECT_FALSE(save_document(*window, false));  // the banner blocks autosaves
  // An explicit save overrides the banner and writes the source as it stands, here with the
  // markers still in it.
  save_now(*window);
  EXPECT_EQ(read_file(dir_ / "a.py"), window->doc.source);
  EXPECT_FALSE(window->doc.disk_banner);
}

TEST_F(Disk, BinaryOnDiskKeepsTheWindowsTextUntilAReadableTextComes) {
  write_file(dir_ / "n.md", "# A\n\none\n\ntwo\n");
  open(dir_ / "n.md");
  stop_watching(*window);
  window->doc.source = "# A\n\none\n\ndos\n";
  write_file(dir_ / "n.md", std::string("\0\0", 2));
  check_disk(*window);
  check_disk(*window);
  EXPECT_EQ(mode_text(), "BINARY ON DISK NOW \u00b7 ctrl s keeps yours, r takes the disk's");
  EXPECT_EQ(window->doc.source, "# A\n\none\n\ndos\n");
  // The banner stops even a forced save, so the window's text can't replace the binary file
  // without the user asking for it.
  EXPECT_FALSE(save_document(*window, true));

  // Text again: the banner goes and the change is merged and saved.
  write_file(dir_ / "n.md", "# A\n\none\n\ntwo\n\nthree\n");
  // The base for this merge is still one/two, the last text read as text. The window's dos and the
  // disk's added three therefore both survive.
  check_disk(*window);
  check_disk(*window);
  EXPECT_FALSE(window->doc.disk_banner);
  EXPECT_NE(read_file(dir_ / "n.md").find("dos"), std::string::npos);
  EXPECT_NE(read_file(dir_ / "n.md").find("three"), std::string::npos);
}

TEST_F(Disk, AnUnmergedChangeIsDecidedAfreshByTheNextDiskText) {
  write_file(dir_ / "n.md", "# A\n\none\n\ntwo\n");
  open(dir_ / "n.md");
  stop_watching(*window);
  window->doc.source = "# A\n\none\n\ndos\n";
  window->doc.disk_banner = std::string(CHANGED_BANNER);  // as a merge that gave up leaves it
  write_file(dir_ / "n.md", "# A\n\nuno\n\ntwo\n");
  check_disk(*window);
  check_disk(*window);
  EXPECT_FALSE(window->doc.disk_banner);
  EXPECT_EQ(read_file(dir_ / "n.md"), "# A\n\nuno\n\ndos\n");
  EXPECT_EQ(mode_text(), "Merged changes from disk");
}

TEST_F(Disk, AMergeThatCannotBeSavedSaysNothingOfSaving) {
  write_file(dir_ / "n.md", "# A\n\none\n\ntwo\n");
  open(dir_ / "n.md");
  stop_watching(*window);
  window->doc.source = "# A\n\none\n\ndos\n";
  write_file(dir_ / "n.md", "# A\n\nuno\n\ntwo\n");
  // The merge itself succeeds and only the write after it fails, so the failure must win over the
  // "Merged" message.
  writes_.error = EROFS;
  check_disk(*window);
  check_disk(*window);
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 the disk is read-only");
  // The merged text stays in the window, ready for a later save.
  EXPECT_EQ(window->doc.source, "# A\n\nuno\n\ndos\n");
}

TEST_F(Disk, ADeletedFileIsWrittenAgainOnlyOnRequest) {
  write_file(dir_ / "n.md", "text\n");
  open(dir_ / "n.md");
  stop_watching(*window);
  fs::remove(dir_ / "n.md");
  // One check is enough for a missing file. The rule of two agreeing reads applies to new text.
  check_disk(*window);
  EXPECT_EQ(mode_text(), "MOVED OR DELETED ON DISK \u00b7 ctrl s saves it here again");
  window->doc.source = "mine\n";
  EXPECT_FALSE(save_document(*window, false));
  EXPECT_FALSE(fs::exists(dir_ / "n.md"));

  // Back on disk: the banner goes.
  write_file(dir_ / "n.md", "text\n");
  // The file is back with the last saved text, so one check clears the banner with nothing to
  // merge.
  check_disk(*window);
  EXPECT_FALSE(window->doc.disk_banner);

  // ctrl s writes it again even without a change here.
  window->doc.source = "text\n";
  fs::remove(dir_ / "n.md");
  check_disk(*window);
  save_now(*window);
  EXPECT_EQ(read_file(dir_ / "n.md"), "text\n");
  EXPECT_EQ(mode_text(), "Saved");

  // A note that was never written shows nothing when its path is empty.
  open(dir_ / "new.md");
  // The note was never on disk, so its absence is not a deletion.
  check_disk(*window);
  EXPECT_FALSE(window->doc.disk_banner);
}

TEST_F(Disk, ARenamedFileIsFollowed) {
  write_file(dir_ / "old.md", "text\n");
  open(dir_ / "old.md");
  ASSERT_TRUE(window->doc.monitor);
  fs::rename(dir_ / "old.md", dir_ / "new.md");
  // The rename is reported through the main loop, so this polls for it, for at most 150 rounds.
  for (int i = 0; i < 150 && window->doc.path != dir_ / "new.md"; ++i) settle(20);
  EXPECT_EQ(window->doc.path, dir_ / "new.md");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->window)), "new.md");
  EXPECT_NE(message_text().find("new.md"), std::string::npos);
  EXPECT_FALSE(window->doc.disk_banner);
  window->doc.source = "mine\n";
  EXPECT_TRUE(save_document(*window, true));
  EXPECT_EQ(read_file(dir_ / "new.md"), "mine\n");
  // The save has to go to the new path. Writing to the old one would bring back the file that was
  // renamed away.
  EXPECT_FALSE(fs::exists(dir_ / "old.md"));
}

TEST_F(Disk, ReadsTellAMissingFileFromAnUnreadableOne) {
  // The byte E9 alone at the end is not valid UTF-8, so the file exists but has no text to give.
  write_file(dir_ / "latin.txt", "caf\xE9");
  // Opening a pipe for reading normally blocks until a writer comes. The read must give up at
  // once, or the test would hang.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  write_file(dir_ / "bin", std::string("a\0b", 3));
  const DiskRead missing = read_disk_text(dir_ / "none");
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.text);
  for (const char* name : {"latin.txt", "pipe"}) {
    const DiskRead r = read_disk_text(dir_ / name);
    EXPECT_FALSE(r.text) << name;
    EXPECT_FALSE(r.missing) << name;
  }
  EXPECT_EQ(read_disk_text(dir_ / "bin").text, std::string("a\0b", 3));  // NUL is text here; the banner decides
}

TEST_F(Disk, RTakesTheDisksTextOnceTheLossIsConfirmed) {
  write_file(dir_ / "n.md", "# A\n\none\n");
  open(dir_ / "n.md");
  stop_watching(*window);
  window->doc.source = "# A\n\nmine\n";
  write_file(dir_ / "n.md", std::string("\0", 1));
  check_disk(*window);
  check_disk(*window);
  ASSERT_EQ(window->doc.disk_banner, std::string(BINARY_BANNER));
  // No check_disk follows, so the banner is still up when r is pressed and the reload has to read
  // the disk itself.
  write_file(dir_ / "n.md", "# A\n\ntheirs\n");
  // The first press only warns and keeps the window's text. The second one discards it.
  reload_document(*window);  // r
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 do that again to discard your changes");
  EXPECT_EQ(window->doc.source, "# A\n\nmine\n");
  reload_document(*window);
  EXPECT_EQ(window->doc.source, "# A\n\ntheirs\n");
  EXPECT_FALSE(window->doc.disk_banner);
  EXPECT_EQ(writes_.count, 0);
}

// The block at the top of the view and its y, from the script runner's probe.
std::pair<int, int> top_block(WindowState& w) {
  // A report with "first #57 y=-12" gives {57, -12}. The y can be negative because the top block
  // may begin above the edge of the view.
  static const std::regex first(R"(first #(\d+) y=(-?\d+))");
  std::smatch m;
  const std::string report = scroll_report(w);
  // Without a match the block is -1, which fails the caller's check that it is above 50.
  if (!std::regex_search(report, m, first)) return {-1, 0};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

// r reads the note again in place: paragraphs added on disk above the block
// at the top leave that block where it is on screen.
TEST_F(Disk, RKeepsTheReadersPlaceWhenTextAboveItChanged) {
  std::string note = "# A long note\n\n";
  for (int i = 0; i < 200; ++i)
    note += "Paragraph " + std::to_string(i) + " of the note, with words enough to fill a line or two of the reading "
            "column so that it wraps.\n\n";
  write_file(dir_ / "n.md", note);
  open(dir_ / "n.md");
  present();
  stop_watching(*window);
  gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(window->view)), 6000);
  EXPECT_TRUE(wait_for_rest());
  const auto [block, y] = top_block(*window);
  // Makes sure that the place of the insertion, before paragraph 5, lies above the top of the
  // view.
  ASSERT_GT(block, 50);
  std::string changed = note;
  // The word "of" in the search text keeps it from matching paragraphs 50 to 59. Two paragraphs go
  // in.
  changed.insert(changed.find("Paragraph 5 of"), "A new paragraph.\n\nAnd another one.\n\n");
  write_file(dir_ / "n.md", changed);
  reload_document(*window);
  EXPECT_TRUE(wait_for_rest());
  EXPECT_EQ(window->doc.source, changed);
  const auto [block_after, y_after] = top_block(*window);
  // The same paragraph now has an index two higher, while its y on screen may differ by 2 pixels
  // at most.
  EXPECT_EQ(block_after, block + 2);
  EXPECT_NEAR(y_after, y, 2);
}

TEST_F(Disk, ClosingAWindowThatCannotSaveAsksFirstThenStopsWatching) {
  write_file(dir_ / "n.md", "text\n");
  open(dir_ / "n.md");
  gtk_window_present(GTK_WINDOW(window->window));
  settle();
  window->doc.source = "mine\n";
  writes_.error = EACCES;
  // The save on closing fails with EACCES, so the first request leaves the window open and still
  // watching its file.
  gtk_window_close(GTK_WINDOW(window->window));
  settle();
  ASSERT_EQ(app->windows.size(), 1u);
  EXPECT_TRUE(window->doc.monitor);
  // Asking again confirms the loss: the window closes and the note on disk keeps its old text.
  gtk_window_close(GTK_WINDOW(window->window));
  settle();
  EXPECT_TRUE(app->windows.empty());
  // The fixture's own handle keeps the window's state readable after the application has dropped
  // it.
  EXPECT_FALSE(window->doc.monitor);
  EXPECT_EQ(read_file(dir_ / "n.md"), "text\n");
  window.reset();
}

}  // namespace
}  // namespace vesk
