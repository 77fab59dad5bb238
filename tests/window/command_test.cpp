// handle_command in this process, answered on a socket pair.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <future>
#include <regex>

#include "app/edit/save_note.hpp"
#include "app/shell/command.hpp"
#include "app/style/theme.hpp"
#include "app/window/document/save.hpp"
#include "app/window/settings/settings_state.hpp"
#include "app/window/switcher/switcher_row.hpp"
#include "app/window/window_state.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// What came of one request. The reply is kept as one string that begins with an "exit N" line, so
// a test can compare status and text together.
struct Answer {
  int status = -1;  // handle_command's
  std::string reply;
  bool at_once = false;  // answered before the main loop ran again
};

// Gives each test a fresh AppState and an empty vault folder, while one GtkApplication serves the
// whole process. run() sends a request over a socket pair, run_from_command_line() through a
// command-line object; both end in handle_command with the same state, so a test can send several
// requests and look at app_->windows in between.
class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    // Made and registered by the first test, then reused by the later ones.
    // G_APPLICATION_NON_UNIQUE keeps registration from handing over to another process with the
    // same id.
    static GtkApplication* application = [] {
      GtkApplication* a = gtk_application_new("dev.vesk.Test.Command", G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    application_ = G_APPLICATION(application);
    app_ = std::make_shared<AppState>();
    app_->theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
  }
  void TearDown() override {
    // The list belongs to the caller, so each step frees its node after destroying the window.
    // app_ is released only after this loop, and settle(0) then runs whatever the destruction
    // queued.
    for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
      gtk_window_destroy(GTK_WINDOW(l->data));
    app_.reset();
    settle(0);
  }

  // Runs all pending main loop work, again and again until `ms` milliseconds have passed. The
  // clock counts microseconds, hence the factor 1000. settle(0) empties the queue once and doesn't
  // sleep.
  static void settle(int ms) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    do {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (ms) g_usleep(2000);
    } while (g_get_monotonic_time() < until);
  }

  // Runs the request; the reply is read once the service side is closed,
  // waiting up to `wait_ms` for a late answer.
  Answer run(const std::vector<std::string>& args, int wait_ms = 0) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    Answer a;
    // fds[0] goes to the request and isn't closed here: the loop below takes the closing of that
    // end as the end of the answer.
    a.status = handle_command(application_, *app_, args, vault_.path().string(), RequestOrigin::socket(fds[0]));
    // Asked without waiting and before the loop below turns the main loop, so at_once tells
    // whether handle_command had already written or closed when it returned.
    pollfd ready{fds[1], POLLIN, 0};
    a.at_once = poll(&ready, 1, 0) == 1;
    const gint64 until = g_get_monotonic_time() + wait_ms * 1000;
    char buf[4096];
    while (true) {
      pollfd p{fds[1], POLLIN, 0};
      // A closed peer also counts as ready; read then gives 0, which ends the loop with the reply
      // complete.
      if (poll(&p, 1, 0) == 1) {
        const ssize_t n = read(fds[1], buf, sizeof buf);
        if (n <= 0) break;
        a.reply.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      // With wait_ms 0 the deadline has passed on the first check. The "(open)" mark makes an
      // exact comparison fail when the service side was left open, even if the text so far was
      // right.
      if (g_get_monotonic_time() >= until) {
        a.reply += "(open)";
        break;
      }
      // A late answer comes from the main loop, so it has to turn here; FALSE keeps one turn from
      // blocking past the deadline.
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    close(fds[1]);
    return a;
  }

  // Runs the request as a command line of this process: its status, and
  // what it printed.
  Answer run_from_command_line(const std::vector<std::string>& args) {
    auto* cl = G_APPLICATION_COMMAND_LINE(g_object_new(G_TYPE_APPLICATION_COMMAND_LINE, nullptr));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Answer a;
    a.status = handle_command(application_, *app_, args, vault_.path().string(), RequestOrigin::command_line(cl));
    // Puts the exit status in front as the "exit N" line a socket reply has, so both kinds of
    // request are compared alike. Standard output comes before standard error, whichever was
    // printed first.
    a.reply = "exit " + std::to_string(g_application_command_line_get_exit_status(cl)) + "\n" +
              testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    g_object_unref(cl);
    return a;
  }

  // Follows the order of app_->windows, so comparing the whole list checks the number of windows
  // and their order as well as their names.
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& w : app_->windows) out.push_back(gtk_window_get_title(GTK_WINDOW(w->window)));
    return out;
  }

  GApplication* application_ = nullptr;
  std::shared_ptr<AppState> app_;
  TempDir vault_;
  // Must stay declared after vault_, whose path it reads. Members are destroyed in reverse, so the
  // variable is restored before the folder is removed.
  test::ScopedEnv env_{"VESK_VAULT", vault_.path().string()};
};

// The day note's name without its extension, in local time. Ten characters and the closing null
// fit in the 16 bytes.
std::string today() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&now));
  return buf;
}

TEST_F(Command, TheSameNoteIsShownOnceEvenThroughALink) {
  write_file(vault_ / "Meeting.md", "# Meeting\n");
  fs::create_symlink(vault_ / "Meeting.md", vault_ / "link.md");
  EXPECT_EQ(run({"Meeting"}).reply, "exit 0\n");
  // Each request names the file in another way: by bare name, through the link with a line as its
  // own argument, and with the line after a colon. All three must end at the one Meeting.md
  // window.
  EXPECT_EQ(run({"./link.md", "+3"}).reply, "exit 0\n");
  EXPECT_EQ(run({"Meeting.md:2"}).reply, "exit 0\n");
  EXPECT_EQ(titles(), std::vector<std::string>{"Meeting.md"});
  // A new file is a window of its own, also when named twice in one request.
  EXPECT_EQ(run({"./new.txt", "./new.txt"}).reply, "exit 0\n");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Meeting.md", "new.txt"}));
}

TEST_F(Command, TodayComesAfterTheFiles) {
  write_file(vault_ / "a.md", "a\n");
  EXPECT_EQ(run({"--today", "a.md"}).reply, "exit 0\n");
  // The option came first in the request, yet its window is second.
  EXPECT_EQ(titles(), (std::vector<std::string>{"a.md", today() + ".md"}));
  EXPECT_TRUE(fs::exists(vault_ / (today() + ".md")));
}

TEST_F(Command, TaskRequestsOpenNothing) {
  // With both options, -t decides: the task goes into the day note, which is created for it, and
  // no window opens.
  Answer a = run({"--today", "-t", "milk"});
  EXPECT_EQ(a.status, 0);
  // The reply names the note by the vault folder's last component, not by its full path.
  EXPECT_EQ(a.reply, "exit 0\nAdded to " + vault_.path().filename().string() + "/" + today() + ".md\n");
  EXPECT_TRUE(app_->windows.empty());
  EXPECT_EQ(test::read_file(vault_ / (today() + ".md")), "- [ ] milk\n");
}

TEST_F(Command, CheckOpensNothing) {
  write_file(vault_ / "a.md", "a\n");
  // rfind from position 0 can match only at the start, so this is a prefix check; the time after
  // "render total" differs from run to run.
  EXPECT_EQ(run({"--check"}).reply.rfind("exit 0\n\n1 notes, 0 with leftover syntax, render total ", 0), 0u);
  EXPECT_TRUE(app_->windows.empty());
}

TEST_F(Command, UnknownNamesAndNoArgumentsOpenTheNoteSwitcher) {
  write_file(vault_ / "a.md", "a\n");
  // One request with both cases: a.md exists and gets the first window, while nothing is called
  // Idea, so the second window shows the switcher with that text.
  EXPECT_EQ(run({"a.md", "Idea"}).reply, "exit 0\n");
  // An ASSERT, since windows[1] is read next and must exist.
  ASSERT_EQ(app_->windows.size(), 2u);
  const WindowState& picker = *app_->windows[1];
  EXPECT_EQ(picker.doc.kind.kind, DocumentKind::Kind::None);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(picker.switcher)));
  EXPECT_EQ(picker.switcher_state->mode, SwitcherMode::Notes);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(picker.switcher_entry)), "Idea");
  // Position 4 is just after the four letters of Idea, so typing goes on from there.
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(picker.switcher_entry)), 4);
  // The typed name is offered as a new note.
  ASSERT_FALSE(picker.switcher_state->rows.empty());
  EXPECT_EQ(picker.switcher_state->rows.back(), SwitcherRow{SwitcherRow::NewNote{"Idea"}});

  EXPECT_EQ(run({}).reply, "exit 0\n");
  ASSERT_EQ(app_->windows.size(), 3u);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(app_->windows[2]->switcher_entry)), "");
  EXPECT_EQ(app_->windows[2]->switcher_state->rows[1], SwitcherRow{SwitcherRow::Note{vault_ / "a.md"}});
}

TEST_F(Command, SettingsOpensItsOwnWindowBesideTheFiles) {
  write_file(vault_ / "a.md", "a\n");
  Answer a = run({"--settings"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.reply, "exit 0\n");
  ASSERT_EQ(app_->windows.size(), 1u);
  const auto& w = *app_->windows[0];
  EXPECT_TRUE(w.settings && gtk_widget_get_visible(GTK_WIDGET(w.settings->page)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.switcher)));
  // The settings window holds no document.
  EXPECT_EQ(w.doc.path, std::nullopt);

  EXPECT_EQ(run({"--settings", "a.md"}).reply, "exit 0\n");
  // The second --settings got a window of its own instead of reusing the first, and both carry the
  // plain title. The file named in the same request opens after it.
  EXPECT_EQ(titles(), (std::vector<std::string>{"vesk", "vesk", "a.md"}));
  EXPECT_TRUE(app_->windows[1]->settings);
  EXPECT_FALSE(app_->windows[2]->settings);
  // The pages' queries answer.
  EXPECT_TRUE(test::wait_until([this] {
    // Windows without settings, such as the one for a.md, have no query to wait for and are passed
    // over.
    for (const auto& window : app_->windows)
      if (window->settings && window->settings->markdown_app.is_pending()) return false;
    return true;
  }));
}

TEST_F(Command, EditRequestsStartEditing) {
  write_file(vault_ / "a.md", "one\n\ntwo\n");
  EXPECT_EQ(run({"-e", "a.md"}).status, 0);
  ASSERT_EQ(app_->windows.size(), 1u);
  // Without a line a new block is appended for typing.
  const auto& w = app_->windows[0];
  ASSERT_TRUE(w->edit);
  EXPECT_EQ(w->edit->origin, EditOrigin::NewBlock);
  // The new block starts at the end of the source, so the edit covers none of the existing text.
  EXPECT_EQ(w->edit->source_start, w->doc.source.size());
}

TEST_F(Command, QuitSavesEveryWindowAndStaysWhileOneCannotBeSaved) {
  write_file(vault_ / "a.md", "a\n");
  write_file(vault_ / "b.md", "b\n");
  run({"a.md"});
  run({"b.md"});
  ASSERT_EQ(app_->windows.size(), 2u);
  // Changes the notes in memory only, with no edit open, so that the files on disk are behind both
  // windows when --quit arrives.
  app_->windows[0]->doc.source = "a, changed\n";
  app_->windows[1]->doc.source = "b, changed\n";
  const fs::path refused = vault_ / "a.md";
  // Fails for a.md as a read-only file system would and passes other paths on to save_note. The
  // writer it replaces is kept, to be put back before the second --quit.
  const NoteWriter real = set_note_writer([refused](const fs::path& path, std::string_view text) -> Status {
    if (path == refused) return system_error(EROFS);
    return save_note(path, text);
  });
  Answer a = run({"--quit"});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.reply, "exit 1\nvesk: not quitting; these couldn't be saved: a.md\n");
  // One failed save doesn't stop the others: b.md is written although a.md, in the window before
  // it, was refused.
  EXPECT_EQ(test::read_file(vault_ / "b.md"), "b, changed\n");
  // Both windows stay, also the one whose note was saved, and the refused text is still in memory
  // for another try.
  EXPECT_EQ(app_->windows.size(), 2u);
  EXPECT_EQ(app_->windows[0]->doc.source, "a, changed\n");

  set_note_writer(real);
  EXPECT_EQ(run({"--quit"}).reply, "exit 0\n");
  EXPECT_EQ(test::read_file(vault_ / "a.md"), "a, changed\n");
}

// `--quit` commits a live edit before saving; when a save fails the window
// is left showing its note read, the edit kept in its text.
TEST_F(Command, QuitCommitsOpenEditsFirst) {
  write_file(vault_ / "a.md", "one\n");
  write_file(vault_ / "b.md", "two\n");
  // Without a line, -e opens a new block at the end of the note, so the text typed below becomes a
  // paragraph of its own.
  run({"-e", "a.md"});
  run({"-e", "b.md"});
  ASSERT_EQ(app_->windows.size(), 2u);
  for (const auto& w : app_->windows) {
    ASSERT_TRUE(w->edit);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->view));
    // The interactive form inserts as typing would and does nothing where the text isn't editable;
    // TRUE is the answer for text that no tag decides.
    gtk_text_buffer_insert_interactive_at_cursor(buffer, "typed", -1, TRUE);
  }
  const fs::path refused = vault_ / "a.md";
  const NoteWriter real = set_note_writer([refused](const fs::path& path, std::string_view text) -> Status {
    if (path == refused) return system_error(EROFS);
    return save_note(path, text);
  });
  Answer a = run({"--quit"});
  EXPECT_EQ(a.reply, "exit 1\nvesk: not quitting; these couldn't be saved: a.md\n");
  // Committing puts a blank line before the new block and a newline after it: "two\n" becomes
  // "two\n\ntyped\n".
  EXPECT_EQ(test::read_file(vault_ / "b.md"), "two\n\ntyped\n");
  EXPECT_EQ(test::read_file(vault_ / "a.md"), "one\n");
  const WindowState& unsaved = *app_->windows[0];
  // The commit came before the failed save, so the edit is gone while its text is in doc.source;
  // the file still has just "one\n".
  EXPECT_FALSE(unsaved.edit);
  EXPECT_EQ(unsaved.doc.source, "one\n\ntyped\n");
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(unsaved.view)));

  set_note_writer(real);
  EXPECT_EQ(run({"--quit"}).reply, "exit 0\n");
  // No edit is open any more, so this text can only have come from the source kept after the first
  // --quit.
  EXPECT_EQ(test::read_file(vault_ / "a.md"), "one\n\ntyped\n");
}

TEST_F(Command, ScriptNeedsStepsAndAnExistingFile) {
  const std::string usage = "exit 2\nvesk: --script STEPS FILE needs a readable steps file and an existing FILE\n";
  // Serves as the steps file and, in the second request below, as a FILE that exists, so that only
  // the steps file is missing there.
  write_file(vault_ / "steps", "wait 0\n");
  // The three requests lack FILE, the steps file and an existing FILE in turn; each gets the same
  // usage text and exit status 2.
  EXPECT_EQ(run_from_command_line({"--script", "steps"}).reply, usage);
  EXPECT_EQ(run_from_command_line({"--script", "missing", "steps"}).reply, usage);
  EXPECT_EQ(run_from_command_line({"--script", "steps", "./none.md"}).reply, usage);
  EXPECT_TRUE(app_->windows.empty());
}

// A scripted run ends its process when it is done, unsaved: it runs only in
// the foreground (`vesk --script` starts vesk-app there), never in the service.
TEST_F(Command, AScriptOverTheSocketIsRefused) {
  // Both files exist, so the refusal can't come from the arguments; it comes from the request
  // arriving over a socket.
  write_file(vault_ / "steps", "wait 0\n");
  write_file(vault_ / "a.md", "a\n");
  const std::string refused =
      "exit 2\nvesk: the service doesn't run scripts; vesk --script STEPS FILE runs one in the foreground\n";
  EXPECT_EQ(run({"--script", "steps", "a.md"}).reply, refused);
  EXPECT_EQ(run({"--today", "--script", "steps", "a.md"}).reply, refused);
  EXPECT_TRUE(app_->windows.empty());
  // The request with --today was refused as a whole: not even the day note was made.
  EXPECT_FALSE(fs::exists(vault_ / (today() + ".md")));
}

TEST_F(Command, BenchIsAnsweredAfterTheFirstFrame) {
  write_file(vault_ / "a.md", "# A\n\ntext\n");
  ASSERT_EQ(run({"a.md"}).reply, "exit 0\n");
  // Never reuses a window; the reply waits for the new one's first frame.
  Answer a = run({"--t0=5", "--tmain=7", "a.md"}, 5000);
  EXPECT_EQ(a.status, 0);
  EXPECT_FALSE(a.at_once);
  // The timings differ from run to run, so their form is matched: two decimals, three for fill,
  // and a present that may be "na". Only main is held to an exact figure.
  EXPECT_TRUE(std::regex_match(a.reply, std::regex("exit 0\nmain=0\\.00 paint=\\d+\\.\\d\\d present=(\\d+\\.\\d\\d|na) "
                                                   "open=\\d+\\.\\d\\d fill=\\d+\\.\\d\\d\\d renderer=Gsk\\w+Renderer\n")))
      << a.reply;
  // The bench window closes.
  EXPECT_TRUE(test::wait_until([this] { return titles() == std::vector<std::string>{"a.md"}; }));
  // A malformed --t0= is no bench: answered at once.
  a = run({"--bench", "--t0=x", "a.md"});
  // This run doesn't wait, so the reply must be complete and closed by the time handle_command
  // returns.
  EXPECT_TRUE(a.at_once);
  EXPECT_EQ(a.reply, "exit 0\n");
}

TEST_F(Command, TheServiceStartsOnceAndAnswersOnItsSocket) {
  write_file(vault_ / "a.md", "a\n");
  EXPECT_EQ(run({"--service"}).reply, "exit 0\n");
  ASSERT_TRUE(app_->service_started);
  // Kept only to compare addresses: the same pointer after the second --service shows that the
  // socket object wasn't replaced.
  const ServiceSocket* first = app_->service.get();
  ASSERT_NE(first, nullptr);
  // Again, with a file: no second warm-up or socket; the file opens.
  EXPECT_EQ(run({"--service", "a.md"}).reply, "exit 0\n");
  EXPECT_EQ(app_->service.get(), first);
  // The first --service opened no window, so a.md is the only one.
  EXPECT_EQ(titles(), std::vector<std::string>{"a.md"});

  // The socket lies in the runtime folder the test program's main has set up, away from that of
  // the user's session.
  const fs::path socket = fs::path(getenv("XDG_RUNTIME_DIR")) / "vesk.sock";
  // The client blocks until it has its answer, which this thread's main loop gives. On one thread
  // the two would wait for each other, so the client gets its own.
  auto answer = std::async(std::launch::async, [&] {
    // The length is given because the request contains nulls, and a string made from the literal
    // alone would stop at the first. The 19 bytes spelled out and the literal's own closing null
    // make 20.
    return test::socket_round_trip(socket, std::string("vesk/1\0/\0--version\0", 20)).value_or("(no service)");
  });
  // Takes turns between a wait of one millisecond for the client and one turn of the main loop
  // that doesn't block, so neither holds up the other.
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(answer.get(), "exit 0\nvesk 0.1.0\n");
  // Stop listening, so that no later test of this process meets a socket
  // that nobody answers. The hold stays with this process.
  app_->service = {};
}

}  // namespace
}  // namespace vesk
