/*
 * Drives a real window in process: a test opens files from a temporary folder with open_document,
 * then reads back the buffer text, the tags at chosen offsets, the two status labels and the
 * document record. The fixture builds a new AppState and window per test and shares one
 * GtkApplication between them, so what a test changes outside those two, such as the note writer,
 * it has to put back itself. Opening a document may put another buffer in the view, so a test that
 * goes on to a second document fetches the buffer again, whereas rendering the same note again is
 * expected to keep it. Positions are character offsets on the GTK side and byte offsets on the
 * std::string side, and helpers convert where the two could differ. The last suite covers theme
 * and text size changes, which start from the application and must reach the window.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "app/shell/theme_watch.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/folds.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/status.hpp"
#include "core/config.hpp"
#include "support/tag_toggles.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

class Window : public test::WindowFixture {};

TEST_F(Window, ANewWindowShowsNothing) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->window)), "vesk");
  int w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(window->window), &w, &h);
  EXPECT_EQ(w, 980);
  EXPECT_EQ(h, 1040);
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(window->window)));
  EXPECT_TRUE(gtk_window_get_resizable(GTK_WINDOW(window->window)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->switcher)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->find_entry)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window->find_prompt)));
  EXPECT_EQ(mode_text(), "");
  EXPECT_EQ(window->doc.kind.kind, DocumentKind::Kind::None);
  // build_window has to register the window with the application state by itself; the entry is the
  // same shared record that the fixture holds, not a second one.
  ASSERT_EQ(app->windows.size(), 1u);
  EXPECT_EQ(app->windows[0], window);
}

TEST_F(Window, FloatingWindowsAreNotResizable) {
  // Has to be set before build_window runs below. The fixture's own window was already built in
  // SetUp, so this can affect the second one alone.
  test::ScopedEnv floating("VESK_FLOAT", "");
  // The application is a static inside SetUp, so the first window is the way to reach it from
  // here.
  auto second = build_window(gtk_window_get_application(GTK_WINDOW(window->window)), *app);
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(second->window)));
  // Each window has its own tags.
  EXPECT_NE(second->tag_table, window->tag_table);
  // TearDown destroys the fixture's window and knows nothing of this one.
  gtk_window_destroy(GTK_WINDOW(second->window));
}

TEST_F(Window, ClosingUnregisters) {
  gtk_window_present(GTK_WINDOW(window->window));
  settle();
  gtk_window_close(GTK_WINDOW(window->window));
  settle();
  EXPECT_TRUE(app->windows.empty());
  // Closing has already destroyed the widget. With the pointer empty, TearDown skips its
  // gtk_window_destroy, which would otherwise run on a dead window.
  window.reset();
}

// A window's record may outlive its widgets (a job or another window still
// holds it): what was queued for the window then does nothing, instead of
// reaching into a destroyed view (a width change's idle did).
TEST_F(Window, WorkQueuedForADestroyedWindowDoesNothing) {
  const TempDir dir;
  write_file(dir / "n.md", "# N\n\ntext\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  // The last argument is the page size, 700, so the handler sees a real width. The new adjustment
  // has a floating reference; sinking it makes the test its owner until the unref at the end.
  GtkAdjustment* width = gtk_adjustment_new(0, 0, 700, 1, 10, 700);
  g_object_ref_sink(width);
  on_page_width_changed(*window, width);
  // Takes the record out of the fixture, so TearDown does not destroy the window a second time,
  // while `kept` holds the record alive past its widgets.
  const std::shared_ptr<WindowState> kept = std::exchange(window, nullptr);
  gtk_window_destroy(GTK_WINDOW(kept->window));
  // Long enough for idles and short timers to fire while the record still exists. There is no
  // expectation to check: the test passes if nothing touches the destroyed view.
  settle(250);
  g_object_unref(width);
}

TEST_F(Window, OpensACodeFileWithItsLanguage) {
  TempDir dir;
  write_file(dir / "tool.py", "import os\nprint(len(os.sep))\n");
  open_document(*window, dir / "tool.py", JumpTarget{});
  EXPECT_TRUE(window->doc.kind.is_code());
  EXPECT_EQ(window->doc.kind.language, "python");
  EXPECT_EQ(buffer_text(), "import os\nprint(len(os.sep))\n");
  // The label counts lines of the file. GTK would count three here, since the final newline starts
  // an empty line in the buffer.
  EXPECT_EQ(mode_text(), "CODE \u00b7 python \u00b7 2 lines");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->window)), "tool.py");
  EXPECT_TRUE(view_private(window->view).line_numbers);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window->view), "code"));
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)), &start);
  EXPECT_TRUE(gtk_text_iter_has_tag(&start, lookup_tag(*window->tags, "codefile")));
  EXPECT_TRUE(gtk_text_iter_has_tag(&start, lookup_tag(*window->tags, "syn:keyword")));  // "import"
}

TEST_F(Window, WikilinksToMissingNotesAreUnresolved) {
  TempDir vault;
  test::ScopedEnv env("VESK_VAULT", vault.path().string());
  write_file(vault / "Known.md", "here\n");
  write_file(vault / "n.md", "[[Known]] and [[Missing]]\n");
  open_document(*window, vault / "n.md", JumpTarget{});
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  GtkTextIter known, missing;
  gtk_text_buffer_get_iter_at_offset(buffer, &known, 1);
  // find counts bytes and GTK counts characters; the two agree here because the note is plain
  // ASCII. The 1 added lands inside the word instead of on its edge.
  gtk_text_buffer_get_iter_at_offset(buffer, &missing, static_cast<int>(buffer_text().find("Missing")) + 1);
  EXPECT_TRUE(gtk_text_iter_has_tag(&known, lookup_tag(*window->tags, "wikilink")));
  EXPECT_FALSE(gtk_text_iter_has_tag(&known, lookup_tag(*window->tags, "unresolved")));
  EXPECT_TRUE(gtk_text_iter_has_tag(&missing, lookup_tag(*window->tags, "unresolved")));
  EXPECT_FALSE(gtk_text_iter_has_tag(&missing, lookup_tag(*window->tags, "wikilink")));
}

// Links are looked up afresh at every render: notes made, renamed or deleted
// since the last one count at once, by name and by folder.
TEST_F(Window, TheNextRenderSeesNotesMadeRenamedOrDeleted) {
  TempDir vault;
  test::ScopedEnv env("VESK_VAULT", vault.path().string());
  write_file(vault / "Sub/Known.md", "here\n");
  write_file(vault / "n.md", "[[Known]] [[Sub/Known]] [[Later]] [[Sub/Later]]\n");
  const auto unresolved = [&](const char* link) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, static_cast<int>(buffer_text().find(link)) + 1);
    return gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, "unresolved")) != 0;
  };
  // Gives one letter per link in the order of the note: 'u' for unresolved, '-' for resolved.
  // "--uu" therefore says that both links to Known resolve, by bare name and by folder, and that
  // both links to Later do not.
  const auto marks = [&] {
    std::string out;
    for (const char* link : {"Known ", "Sub/Known", "Later ", "Sub/Later"}) out += unresolved(link) ? 'u' : '-';
    return out;
  };
  open_document(*window, vault / "n.md", JumpTarget{});
  EXPECT_EQ(marks(), "--uu");
  write_file(vault / "Sub/Later.md", "made\n");
  // Renders from the source already in memory. The note itself has not changed, so a new answer
  // can come only from looking at the vault's files again.
  render_document(*window);
  EXPECT_EQ(marks(), "----");
  // Known2 is a different name, so both ways of writing the link to Known must fail from here on,
  // while the links to Later stay resolved.
  std::filesystem::rename(vault / "Sub/Known.md", vault / "Sub/Known2.md");
  render_document(*window);
  EXPECT_EQ(marks(), "uu--");
  std::filesystem::remove(vault / "Sub/Later.md");
  render_document(*window);
  EXPECT_EQ(marks(), "uuuu");
}

// Crowded lines: the marks put on after the render (unresolved links) and a
// code file's colours, given and given again after an edit, land where they
// belong. The text is cut while tagged and must come back whole. The
// paragraph goes on in new lines, and the code line is coloured only up to
// MAX_RUNS_PER_LINE runs, so that Pango need not lay out thousands of runs.
TEST_F(Window, CrowdedLinesKeepTheirStyles) {
  TempDir vault;
  test::ScopedEnv env("VESK_VAULT", vault.path().string());
  write_file(vault / "Known.md", "here\n");
  std::string links;
  for (int i = 0; i < 2000; ++i) links += "[[Missing " + std::to_string(i) + "]] [[Known]] ";
  write_file(vault / "n.md", links + "\n");
  open_document(*window, vault / "n.md", JumpTarget{});
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  const std::string shown = buffer_text();
  EXPECT_GT(gtk_text_buffer_get_line_count(buffer), 4);
  // Takes a byte offset into `shown` and converts it to the character offset GTK expects, so
  // characters of several bytes earlier in the text do not shift the position.
  auto has = [&](std::size_t byte, const char* tag) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, static_cast<int>(g_utf8_strlen(shown.data(), static_cast<gssize>(byte))));
    return gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, tag)) != 0;
  };
  // Samples the start, the middle and the end of the 2000 pairs, so marks that drift further off
  // with each cut in the paragraph would show up.
  for (const std::string missing : {"Missing 0", "Missing 1000", "Missing 1999"}) {
    ASSERT_NE(shown.find(missing), std::string::npos) << missing;
    EXPECT_TRUE(has(shown.find(missing) + 1, "unresolved")) << missing;
    EXPECT_FALSE(has(shown.find(missing) + 1, "wikilink")) << missing;
    // Searching on from the missing link finds the Known link paired with it, so both kinds are
    // checked side by side.
    const std::size_t known = shown.find("Known", shown.find(missing));
    EXPECT_TRUE(has(known + 1, "wikilink")) << missing;
    EXPECT_FALSE(has(known + 1, "unresolved")) << missing;
  }

  std::string json = "[";
  for (int i = 0; i < 2000; ++i) json += "{\"id\":" + std::to_string(i) + ",\"ok\":true},";
  // Overwrites the comma left by the last round of the loop, which keeps the array valid JSON.
  json.back() = ']';
  write_file(vault / "min.json", json + "\n");
  open_document(*window, vault / "min.json", JumpTarget{});
  buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  // The first round checks the colours given by open_document, the second those given by the
  // highlight_code_file call at the end of the first. Colouring again must neither change the text
  // nor pile up tags.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "coloured again" : "coloured when opened");
    ASSERT_EQ(buffer_text(), json + "\n");
    // The code line plus the empty one after its newline: unlike the note's paragraph, a line of
    // code is not broken up.
    EXPECT_EQ(gtk_text_buffer_get_line_count(buffer), 2);
    // "codefile" and a colour near the start, "codefile" alone near the end.
    for (const auto& [at, count] : {std::pair{std::size_t{2}, 2u}, std::pair{json.rfind("\"id\"") + 1, 1u}}) {
      // Offset 2 is the opening quote of the first "id", after "[{". The other position is the
      // letter i of the last "id", far beyond the part of the line that gets colours.
      GtkTextIter it;
      gtk_text_buffer_get_iter_at_offset(buffer, &it, static_cast<int>(at));
      EXPECT_TRUE(gtk_text_iter_has_tag(&it, lookup_tag(*window->tags, "codefile"))) << at;
      GSList* tags = gtk_text_iter_get_tags(&it);
      EXPECT_EQ(g_slist_length(tags), count) << at;
      // The list belongs to the caller but the tags in it do not, so the list alone is freed.
      g_slist_free(tags);
    }
    highlight_code_file(*window);
  }
  // Typed in the middle, then coloured again: the same colours as the same
  // text opened afresh.
  GtkTextIter middle;
  gtk_text_buffer_get_iter_at_offset(buffer, &middle, static_cast<int>(json.size() / 2));
  window->suppress_changed = true;
  gtk_text_buffer_insert(buffer, &middle, "\"x\":[1,", -1);
  window->suppress_changed = false;
  highlight_code_file(*window);
  const std::string edited = buffer_text();
  // Must be taken before the next open_document, which replaces what the window shows. Comparing
  // the two lists of toggles checks the positions of the tags without spelling out a single colour
  // here.
  const std::vector<std::string> recoloured = test::tag_toggles(buffer);
  write_file(vault / "edited.json", edited);
  open_document(*window, vault / "edited.json", JumpTarget{});
  EXPECT_EQ(buffer_text(), edited);
  EXPECT_EQ(test::tag_toggles(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view))), recoloured);
}

TEST_F(Window, RefusalPagesSayWhy) {
  TempDir dir;
  // The length is given because a string built from the bare literal would stop at the NUL and
  // hold just "a".
  write_file(dir / "bin.md", std::string("a\0b", 3));
  // 0xE9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, and here nothing follows it, so
  // the file is not valid UTF-8.
  write_file(dir / "latin.txt", "caf\xE9");
  // Opening a pipe for reading blocks until something writes to it, so the kind of file has to be
  // found out before it is opened; otherwise this test would hang.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    const char* reason;
  } cases[] = {
      {dir / "bin.md", "It has NUL bytes, so it's probably binary; vesk opens text."},
      {dir / "latin.txt", "It isn't text that vesk can read: it's binary, or not UTF-8."},
      {dir / "pipe", "That isn't a regular file: it's a pipe or a device."},
      {dir.path(), "That's a folder, not a file."},
      {dir / "no/such/file.md", "It isn't there, and neither is its folder."},
  };
  // The same window goes through the cases in turn, so a refusal must not get in the way of the
  // next open. The reason is shown as a note page whatever the path was, with `readable` false to
  // tell it from a real document.
  for (const auto& c : cases) {
    open_document(*window, c.path, JumpTarget{});
    EXPECT_TRUE(window->doc.kind.is_note()) << c.path;
    EXPECT_FALSE(window->doc.readable) << c.path;
    EXPECT_NE(buffer_text().find(c.reason), std::string::npos) << buffer_text();
    EXPECT_NE(buffer_text().find("Can't open this"), std::string::npos);
  }
}

TEST_F(Window, NewFilesOpenEmptyAndWriteNothing) {
  TempDir dir;
  const fs::path fresh = dir / "new.md";
  open_document(*window, fresh, JumpTarget{});
  EXPECT_TRUE(window->doc.readable);
  // A new file counts as readable though it is not on disk; this pair of flags is what sets it
  // apart from a refused path.
  EXPECT_FALSE(window->doc.on_disk);
  // The new note opens with an empty block being edited.
  EXPECT_EQ(buffer_text(), "\n");
  EXPECT_TRUE(window->edit);
  EXPECT_EQ(mode_text(), "New file \u00b7 saved once you type");
  EXPECT_FALSE(fs::exists(fresh));

  // From here on the same folder is the vault, so the wording changes from "New file" to "New note
  // in" and the folder's name.
  test::ScopedEnv vault("VESK_VAULT", dir.path().string());
  fs::create_directory(dir / "notes");
  open_document(*window, dir / "notes/idea.md", JumpTarget{});
  EXPECT_EQ(mode_text(), "New note in notes \u00b7 saved once you type");
  open_document(*window, dir / "deep/er/idea.md", JumpTarget{});  // no folder, but inside the vault
  EXPECT_TRUE(window->doc.readable);
  // Asked directly for a note at the vault's top level, where the message says "the vault" in
  // place of a folder name.
  EXPECT_EQ(new_file_message(dir.path(), dir / "idea.md"), "New note in the vault \u00b7 saved once you type");
}

TEST_F(Window, CaptureFilesAreShownOnceAsStdin) {
  // The runtime folder must be set in the environment, since a path cannot be built from a null
  // pointer. The capture is recognised by where it lies and what it is called, so both matter
  // here.
  const fs::path run = getenv("XDG_RUNTIME_DIR");
  const fs::path capture = run / "vesk-stdin-4242-0.md";
  write_file(capture, "piped *text*\n");
  open_document(*window, capture, JumpTarget{});
  // Opening uses the capture up: the file is gone, and the document keeps no path that a save
  // could write to.
  EXPECT_FALSE(fs::exists(capture));
  EXPECT_FALSE(window->doc.path);
  EXPECT_FALSE(window->doc.readable);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->window)), "stdin");
  EXPECT_EQ(message_text(), "stdin");
}

TEST_F(Window, CrlfIsDetected) {
  TempDir dir;
  // Three of five line ends are CRLF here and one of four in b.md. Both files begin with a CRLF,
  // so neither the first line end nor the mere presence of one can decide the answer.
  write_file(dir / "a.md", "a\r\nb\r\nc\r\nd\ne\n");
  write_file(dir / "b.md", "a\r\nb\nc\nd\n");
  open_document(*window, dir / "a.md", JumpTarget{});
  EXPECT_TRUE(window->doc.crlf);
  open_document(*window, dir / "b.md", JumpTarget{});
  EXPECT_FALSE(window->doc.crlf);
}

TEST_F(Window, MessagesHideBannersForTheirTime) {
  TempDir dir;
  write_file(dir / "n.md", "text\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  // Set by hand, without a failing save; update_status then brings the label in line with the
  // record.
  window->doc.not_saved_banner = "NOT SAVED \u00b7 disk full";
  update_status(*window);
  EXPECT_TRUE(mode_has_class("error"));
  show_message(*window, "Saved", 40);
  EXPECT_EQ(mode_text(), "Saved");
  EXPECT_FALSE(mode_has_class("error"));
  // Replaces the first, with its own time: the first one's 40 ms end must not hide it. The times
  // are far apart so that a loaded machine can't blur them.
  show_message(*window, "Saved again", 1500);
  // Well past the first message's 40 ms and well short of the second's 1500 ms.
  settle(150);
  EXPECT_EQ(mode_text(), "Saved again");
  // Brings the total to about 1750 ms, past the second message's end, so the banner and its error
  // class must be back.
  settle(1600);
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 disk full");
  EXPECT_TRUE(mode_has_class("error"));
}

TEST_F(Window, LeavingWithAFailedSaveAsksTwiceWithinFiveSeconds) {
  TempDir dir;
  write_file(dir / "n.md", "text\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  // Makes the text differ from the file, so that there is something to save on leaving.
  window->doc.source = "changed\n";
  // Stands in for a disk that fails on every write. The writer is shared beyond this window, so
  // the previous one is kept and put back at the end; otherwise later tests could not save.
  const NoteWriter real = set_note_writer([](const fs::path&, std::string_view) -> Status { return system_error(EIO); });
  EXPECT_FALSE(confirm_leave(*window));
  EXPECT_EQ(mode_text(), "NOT SAVED \u00b7 do that again to discard your changes");
  // The second request in a row is taken as consent to discard. It uses the prompt up, which is
  // why the third call is refused again.
  EXPECT_TRUE(confirm_leave(*window));
  EXPECT_FALSE(confirm_leave(*window));  // the prompt starts over
  set_note_writer(real);
}

TEST_F(Window, RenderingTheSameNoteAgainPatchesAndKeepsFolds) {
  TempDir dir;
  write_file(dir / "n.md", "# Title\n\n> [!tip]+ Fold me\n> hidden body\n\nlast paragraph\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view));
  ASSERT_EQ(window->doc.rendered.folds.size(), 1u);
  // This reference points into the rendered record, which the next render may replace. It is not
  // used after that; the checks below index the list again.
  Fold& fold = window->doc.rendered.folds[0];
  fold.open = 0;
  // Setting `open` changes the record alone; this call carries it over to the buffer's tags.
  apply_fold(buffer, *window->tags, fold);

  window->doc.source = "# Title\n\n> [!tip]+ Fold me\n> hidden body\n\nlast paragraph, changed\n";
  EXPECT_TRUE(render_document(*window));
  EXPECT_EQ(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window->view)), buffer);  // the same buffer, patched
  EXPECT_EQ(window->doc.rendered.folds[0].open, 0);
  // buffer_text asks for hidden characters too, so the folded body can still be found in it.
  const std::string text = buffer_text();
  GtkTextIter body;
  gtk_text_buffer_get_iter_at_offset(buffer, &body, static_cast<int>(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + text.find("hidden body"))));
  EXPECT_TRUE(iter_has_tag(&body, "hidden"));
  EXPECT_NE(text.find("changed"), std::string::npos);

  // A changed title opens the fold again.
  window->doc.source = "# Title\n\n> [!tip]+ Renamed\n> hidden body\n\nlast paragraph, changed\n";
  render_document(*window);
  // The fold's state is carried over by its title. Under a new title there is nothing to carry, so
  // the "+" in the source, which means open, applies.
  EXPECT_EQ(window->doc.rendered.folds[0].open, 1);
}

TEST_F(Window, MarginsFollowTheWidthAndTextSize) {
  TempDir dir;
  write_file(dir / "n.md", "text\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  layout_margins(*window, 980);
  EXPECT_EQ(gtk_text_view_get_left_margin(GTK_TEXT_VIEW(window->view)), 143);
  layout_margins(*window, 0);  // not allocated yet
  EXPECT_EQ(view_private(window->view).left_margin, 28);
  set_text_size(*window, 150);
  // 150 percent of a 17 px base: 17 x 1.5 = 25.5.
  EXPECT_DOUBLE_EQ(window->tags->font_px, 25.5);
}

// A view not allocated yet reports a page width of 0 whenever GTK touches its
// adjustment: that is no width to lay out for, nor a reason to render again
// (a re-render then would drop the place a jump has just landed on).
TEST_F(Window, AViewWithoutAWidthYetKeepsItsLayout) {
  TempDir dir;
  write_file(dir / "n.md", "text\n\n| a | b |\n|---|---|\n| a wide cell of a table | 2 |\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  const std::int32_t margin = view_private(window->view).left_margin;  // for the width a view starts with
  GtkAdjustment* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(window->view));
  ASSERT_TRUE(h);
  // The window is never presented in this test, so nothing has been allocated; the rest depends on
  // that.
  ASSERT_EQ(gtk_adjustment_get_page_size(h), 0.0);
  // Emits the notification although the value is unchanged, as when GTK touches the adjustment.
  // settle then lets anything queued by it run before the checks.
  g_object_notify(G_OBJECT(h), "page-size");
  settle();
  EXPECT_EQ(view_private(window->view).left_margin, margin);
  EXPECT_FALSE(window->resize_timer);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

class ThemeWatch : public test::WindowFixture {};

TEST_F(ThemeWatch, ASwitchRecoloursEveryWindowAndZoomResizesThem) {
  // The fixture sets just the theme on the application state, so the test supplies both providers
  // before the theme change.
  app->css_provider = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  app->theme_css_provider = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  test::write_file(test::fs::path(getenv("XDG_STATE_HOME")) / "omarchy/current/theme/colors.toml",
                   "accent = \"#112233\"\n");
  // Called directly once the file is in place, so the test need not wait for a file watcher to
  // notice it.
  on_theme_changed(*app);
  EXPECT_EQ(app->theme.accent, "#112233");
  EXPECT_EQ(window->doc.theme.accent, "#112233");
  // The new colour has to travel from the application to the document and on to the view's
  // palette. The last pair of digits is blue: 0x33 is 51, and 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(view_private(window->view).palette.accent.blue, 0x33 / 255.0f);

  on_text_size(*app, 1);
  EXPECT_EQ(app->text_size, 110u);
  // One step up gives 110 percent, and 17 x 1.1 = 18.7. The size must also have been saved, as the
  // configuration is loaded anew below.
  EXPECT_DOUBLE_EQ(window->tags->font_px, 18.7);
  EXPECT_EQ(load_config().text_size, 110u);
}

}  // namespace
}  // namespace vesk
