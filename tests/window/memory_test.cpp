// A text that would take more memory than the machine can spare: its start is
// shown with a banner saying how much, or a page says why nothing is; the
// file is never written from the part. A short text still opens whole.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/shell/command.hpp"
#include "app/window/document/disk.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/memory_fit.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/save_plan.hpp"
#include "app/window/document/status.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

class Memory : public test::WindowFixture {
 protected:
  void TearDown() override {
    set_available_memory(std::move(real_));
    WindowFixture::TearDown();
  }
  // The machine says it has this much available.
  void machine_has(std::uint64_t bytes) {
    AvailableMemory before = set_available_memory([bytes] { return std::optional<std::uint64_t>(bytes); });
    if (!real_) real_ = std::move(before);
  }
  AvailableMemory real_;
};

std::string y_lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "y\n";
  return out;
}

TEST_F(Memory, ALongTextShowsWhatFitsOrSaysWhyNothing) {
  TempDir dir;
  const fs::path run = getenv("XDG_RUNTIME_DIR");
  // Half of what is available may go to one document: a "y" line is
  // estimated at 416 bytes, so 832,000 available bytes show 1000 lines.
  struct Case {
    const char* name;
    fs::path path;
    int lines;
    std::uint64_t available;
    const char* status;     // how the status line begins
    std::size_t shown;      // lines "y" in the buffer
    const char* page = "";  // the refusal page's reason
  } cases[] = {
      {"piped in", run / "vesk-stdin-4242-0.md", 20000, 832000,
       "SHOWN IN PART \u00b7 the first 1000 of 20000 lines: all would take about 7.9 MB, and less than 1 MB can be spared",
       1000},
      {"a log file", dir / "app.log", 20000, 832000, "SHOWN IN PART \u00b7 the first 1000 of 20000 lines", 1000},
      {"a note", dir / "n.md", 20000, 832000 * 4, "SHOWN IN PART \u00b7 the first 4000 of 20000 lines", 4000},
      {"not one line fits", dir / "n.md", 20000, 100, "READ", 0,
       "Showing it would take about 7.9 MB of memory, and this machine can spare less than 1 MB now."},
      {"all of it fits", dir / "n.md", 20000, 100000000, "READ", 20000},
      {"a short note", dir / "short.md", 10, 832000, "READ", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = y_lines(c.lines);
    write_file(c.path, whole);
    machine_has(c.available);
    open_document(*window, c.path, JumpTarget{});
    const std::string text = buffer_text();
    std::size_t shown = 0;
    for (std::size_t at = 0; (at = text.find("y\n", at)) != std::string::npos; at += 2) ++shown;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(mode_text().rfind(c.status, 0), 0u) << mode_text();
    if (*c.page) {
      EXPECT_NE(text.find(c.page), std::string::npos) << text;
    }
    const bool part = c.shown > 0 && c.shown < static_cast<std::size_t>(c.lines);
    EXPECT_EQ(window->doc.partial_banner.has_value(), part);
    if (part && window->doc.path) {
      // Neither edited nor saved: the file on disk stays whole.
      EXPECT_EQ(edit_refusal(*window, false), "Only its start is shown, so it can't be edited");
      save_now(*window);
      EXPECT_EQ(mode_text(), "Nothing was saved \u00b7 only its start is shown");
      EXPECT_EQ(test::read_file(c.path), whole);
      window->doc.message.reset();
      update_status(*window);
    }
  }
}

TEST_F(Memory, ANoteGrownOnDiskPastWhatFitsWaitsUntilReadAgain) {
  TempDir dir;
  const fs::path note = dir / "log.md";
  write_file(note, "# Log\n\nfirst\n");
  machine_has(832000);
  open_document(*window, note, JumpTarget{});
  write_file(note, y_lines(20000));
  check_disk(*window);  // two reads that agree make a change
  check_disk(*window);
  EXPECT_EQ(mode_text(), TOO_LONG_BANNER);
  EXPECT_NE(buffer_text().find("first"), std::string::npos);
  // Read again (the second r gives up what was shown): the start that fits.
  reload_document(*window);
  reload_document(*window);
  ASSERT_TRUE(window->doc.partial_banner);  // shown once "Reloaded" has gone
  EXPECT_EQ(window->doc.partial_banner->rfind("SHOWN IN PART \u00b7 the first 1000 of 20000 lines", 0), 0u);
}

// `vesk --quit` handed to this process as the service gets it: the reply.
std::string quit(WindowState& w, AppState& app) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  GApplication* application = G_APPLICATION(gtk_window_get_application(GTK_WINDOW(w.window)));
  handle_command(application, app, {"--quit"}, "/", RequestOrigin::socket(fds[0]));
  std::string reply;
  char buf[512];
  test::wait_until([&] {
    pollfd p{fds[1], POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return false;
    const ssize_t n = read(fds[1], buf, sizeof buf);
    if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
    return n <= 0;
  });
  close(fds[1]);
  return reply;
}

// A note whose display took a good part of what was available: a line added
// on disk is read in place, and a change it truly can't take leaves the
// window with nothing of the user's, so it never holds up a quit or an r, and
// a later text that fits is read whole, never merged with the one untaken.
TEST_F(Memory, ANoteShownWholeFollowsItsFileAndNeverHoldsUpLeaving) {
  TempDir dir;
  const fs::path note = dir / "big.md";
  const std::string shown = y_lines(10000);  // estimated at 4.2 MB
  const std::string later = shown + "later\n";
  const std::uint64_t available = 10000000;
  struct Case {
    const char* name;
    std::string disk;
    const char* status;     // once the change is seen
    bool then_fits = false;  // then the file changes to `later`; else r
  } cases[] = {
      {"a line added", shown + "one more line\n", "Reloaded: changed on disk"},
      {"grown past what fits", y_lines(30000), TOO_LONG_BANNER.data()},
      {"grown past what fits, then one that fits", y_lines(30000), TOO_LONG_BANNER.data(), true},
      {"binary", shown + std::string(1, '\0'), BINARY_BANNER.data()},
      {"binary, then one that fits", shown + std::string(1, '\0'), BINARY_BANNER.data(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(note, shown);
    machine_has(available);
    open_document(*window, note, JumpTarget{});
    ASSERT_FALSE(window->doc.partial_banner);
    stop_watching(*window);
    window->doc.message.reset();
    // The display now holds what it takes of the memory that was available.
    machine_has(available - estimate_shown_bytes(shown));
    write_file(note, c.disk);
    check_disk(*window);  // two reads that agree make a change
    check_disk(*window);
    EXPECT_TRUE(wait_for_rest());
    EXPECT_EQ(mode_text(), c.status);
    const bool taken = c.disk.find("one more") != std::string::npos;
    EXPECT_EQ(buffer_text().find("one more line") != std::string::npos, taken);

    EXPECT_EQ(quit(*window, *app), "exit 0\n");
    EXPECT_TRUE(test::read_file(note) == c.disk) << "the file was written";
    if (c.then_fits) {
      write_file(note, later);
      check_disk(*window);
      check_disk(*window);
      EXPECT_TRUE(wait_for_rest());
      EXPECT_EQ(mode_text(), "Reloaded: changed on disk");
      EXPECT_TRUE(window->doc.source == later) << "not the file's text";
      EXPECT_TRUE(test::read_file(note) == later) << "the file was written";
      EXPECT_EQ(quit(*window, *app), "exit 0\n");
    } else {
      reload_document(*window);  // r reads the file again at once: nothing to discard
      EXPECT_NE(mode_text().rfind("NOT SAVED", 0), 0u) << mode_text();
      EXPECT_TRUE(window->doc.source != shown) << "still the old text";
      EXPECT_TRUE(test::read_file(note) == c.disk) << "the file was written";
    }
  }
}

}  // namespace
}  // namespace vesk
