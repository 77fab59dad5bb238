// End to end: the built `vesk` starts the built `vesk-app --service` and
// hands it requests, on the test's display, with a fresh HOME and vault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>

#include "support/test_support.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs `argv` with `input` on standard input; the output goes through files
// so that a service started by the program cannot hold our pipes open. A
// run still going after `limit` is killed with its process group (status -2):
// a program that hangs fails the test instead of holding it.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input, const fs::path& cwd,
                       std::chrono::seconds limit = std::chrono::seconds(600)) {
  test::TempDir dir;
  const fs::path in = dir / "in", out = dir / "out", err = dir / "err";
  test::write_file(in, input);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (chdir(cwd.c_str()) != 0) _exit(125);
    setpgid(0, 0);
    execv(args[0], args.data());
    _exit(126);
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  int ws = 0;
  while (waitpid(pid, &ws, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return {-2, test::read_file(out), test::read_file(err) + "(still running after the limit)\n"};
    }
    usleep(20000);
  }
  return {WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, test::read_file(out), test::read_file(err)};
}

std::string ask(const fs::path& socket, const std::string& bytes) {
  return test::socket_round_trip(socket, bytes).value_or("(no service)");
}

// The process listening on `socket`, by the peer credentials of a connection.
pid_t listener_pid(const fs::path& socket) {
  const int fd = test::connect_unix(socket);
  if (fd < 0) return 0;
  ucred cred{};
  socklen_t len = sizeof cred;
  getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
  close(fd);
  return cred.pid;
}

// Alive and not a zombie waiting for a parent that is gone.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close_paren = line.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] != 'Z';
}

bool eventually(const std::function<bool()>& test, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (test()) return true;
    usleep(20000);
  }
  return test();
}

// Window ids of `pid` whose title is exactly `title`.
std::string windows_titled(pid_t pid, const std::string& title) {
  const std::string command =
      "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + title + "$' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string all_titles(pid_t pid) {
  return shell("for w in $(xdotool search --all --pid " + std::to_string(pid) + " --name '.*'); do xdotool getwindowname $w; done");
}

std::size_t count_lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

std::string today() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&now));
  return buf;
}

// Long enough after a request for a long note that its pieces, and the
// colours of their code, are going in (it is parsed on a thread first).
constexpr useconds_t LOADING_US = 1500000;

class EndToEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every service this test started is stopped, whoever its parent was.
    for (const pid_t pid : started_) {
      if (!running(pid)) continue;
      kill(pid, SIGTERM);
      if (!eventually([pid] { return !running(pid); }, 5000)) kill(pid, SIGKILL);
      eventually([pid] { return !running(pid); }, 5000);
      waitpid(pid, nullptr, WNOHANG);
    }
    // A killed process may linger as a zombie while its threads end, its
    // socket still listening: the next test must not meet it.
    eventually([this] { return listener_pid(socket()) == 0; }, 10000);
  }

  ProgramRun vesk(const std::vector<std::string>& args, const std::string& input = {},
                  std::chrono::seconds limit = std::chrono::seconds(600)) {
    std::vector<std::string> argv{(test::binary_dir() / "bin/vesk").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input, work_.path(), limit);
  }

  fs::path runtime() const { return getenv("XDG_RUNTIME_DIR"); }
  fs::path socket() const { return runtime() / "vesk.sock"; }

  test::TempDir vault_, work_;
  test::ScopedEnv vault_env_{"VESK_VAULT", vault_.path().string()};
  test::ScopedEnv id_{"VESK_APP_ID", "dev.vesk.Test.EndToEnd.p" + std::to_string(getpid())};
  test::ScopedEnv path_{"PATH", (test::binary_dir() / "bin").string() + ":" + getenv("PATH")};
  std::vector<pid_t> started_;
};

TEST_F(EndToEnd, TheServiceServesOneRequestAfterAnother) {
  test::write_file(vault_ / "Meeting.md", "# Meeting\n\nnotes\n");

  ProgramRun r = vesk({"Meeting"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const pid_t service = listener_pid(socket());
  ASSERT_GT(service, 0);
  started_.push_back(service);
  ASSERT_TRUE(eventually([&] { return count_lines(windows_titled(service, "Meeting.md")) == 1; }));
  const std::string log = test::read_file(runtime() / "vesk-service.log");
  EXPECT_EQ(log.rfind("vesk: service ready in ", 0), 0u) << log;

  // The same note again: the window is presented, not opened twice.
  r = vesk({"Meeting"});
  EXPECT_EQ(r.status, 0) << r.err;
  usleep(300000);
  EXPECT_EQ(count_lines(windows_titled(service, "Meeting.md")), 1u);
  EXPECT_TRUE(running(service));

  // Piped text travels as a capture file that the window deletes.
  r = vesk({"-"}, "hi\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(eventually([&] { return count_lines(windows_titled(service, "stdin")) == 1; }))
      << r.out << r.err << test::read_file(runtime() / "vesk-service.log") << all_titles(service);
  for (const auto& entry : fs::directory_iterator(runtime()))
    EXPECT_EQ(entry.path().filename().string().rfind("vesk-stdin-", 0), std::string::npos) << entry.path();
  EXPECT_TRUE(running(service));

  r = vesk({"-t", "milk"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Added to " + vault_.path().filename().string() + "/" + today() + ".md\n");
  EXPECT_EQ(test::read_file(vault_ / (today() + ".md")), "- [ ] milk\n");
  EXPECT_TRUE(running(service));

  EXPECT_EQ(ask(socket(), "vesk/2\0/\0Meeting\0"s),
            "exit 2\nvesk: client and service versions differ; restart the service\n");
  EXPECT_TRUE(running(service));

  // A second service, under another identifier, leaves the socket alone.
  const std::string other_id = "dev.vesk.Test.EndToEnd.other.p" + std::to_string(getpid());
  const fs::path other_log = work_ / "other.log";
  const pid_t other = fork();
  if (other == 0) {
    setenv("VESK_APP_ID", other_id.c_str(), 1);
    const int e = open(other_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, 2);
    const std::string app = (test::binary_dir() / "bin/vesk-app").string();
    execl(app.c_str(), app.c_str(), "--service", nullptr);
    _exit(126);
  }
  started_.push_back(other);
  const std::string another = "vesk: another service already answers on " + socket().string() + "\n";
  auto other_said = [&] {
    std::error_code ec;
    return fs::exists(other_log, ec) ? test::read_file(other_log) : std::string();
  };
  EXPECT_TRUE(eventually([&] { return other_said().find(another) != std::string::npos; })) << other_said();
  EXPECT_EQ(listener_pid(socket()), service);
  // Not listening and with no window, it ends.
  EXPECT_TRUE(eventually([&] { return !running(other); })) << other_said();

  // Still serving after all of it.
  r = vesk({"Meeting"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines(windows_titled(service, "Meeting.md")), 1u);
}

// The `vesk-app --service` processes of this test (by their VESK_APP_ID),
// whoever started them.
std::vector<pid_t> services_with_id(const std::string& id) {
  std::vector<pid_t> pids;
  const std::string app = (test::binary_dir() / "bin/vesk-app").string();
  const std::string cmdline = app + '\0' + "--service" + '\0';
  const std::string env = "VESK_APP_ID=" + id + '\0';
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: what was read by then is all.
    auto slurp = [](const fs::path& file) {
      std::string text;
      const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return text;
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
      close(fd);
      return text;
    };
    const std::string cmd = slurp(entry.path() / "cmdline");
    const std::string environ_text = slurp(entry.path() / "environ");
    const pid_t pid = std::stoi(name);
    if (cmd == cmdline && ("\0" + environ_text).find("\0" + env) != std::string::npos && running(pid))
      pids.push_back(pid);
  }
  return pids;
}

// Over ssh or on a TTY there is no session bus to make the application
// unique: three clients at once start three services. The two that can't
// listen, having no window, end; one service is left, and it serves.
TEST_F(EndToEnd, ServicesStartedAtOnceWithoutASessionBusLeaveOne) {
  test::write_file(vault_ / "Meeting.md", "# Meeting\n");
  test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (work_ / "no-bus").string());
  const std::string id = getenv("VESK_APP_ID");
  std::vector<std::future<ProgramRun>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::async(std::launch::async, [this] { return vesk({"--service"}); }));
  for (auto& c : clients) {
    const ProgramRun r = c.get();
    EXPECT_EQ(r.status, 0) << r.err;
  }
  for (const pid_t pid : services_with_id(id)) started_.push_back(pid);
  EXPECT_GE(started_.size(), 1u);
  EXPECT_TRUE(eventually([&] { return services_with_id(id).size() == 1; }, 20000))
      << services_with_id(id).size() << " services\n" << test::read_file(runtime() / "vesk-service.log");
  const pid_t service = listener_pid(socket());
  EXPECT_EQ(services_with_id(id), std::vector<pid_t>{service});
  const std::string log = test::read_file(runtime() / "vesk-service.log");
  EXPECT_NE(log.find("vesk: another service already answers on " + socket().string()), std::string::npos) << log;

  const ProgramRun r = vesk({"Meeting"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(eventually([&] { return count_lines(windows_titled(service, "Meeting.md")) == 1; }));
}

// From a working directory that has been deleted, a path from it can't be
// placed: said, and nothing written where the service or the app runs
// (the service's folder is HOME; GLib calls a deleted directory "/").
TEST_F(EndToEnd, ATaskFromADeletedWorkingDirectoryWritesNothing) {
  ProgramRun r = vesk({"--service"});
  ASSERT_EQ(r.status, 0) << r.err;
  const pid_t service = listener_pid(socket());
  ASSERT_GT(service, 0);
  started_.push_back(service);
  const fs::path home = getenv("HOME");
  const std::string said = "vesk: ./todo.md: the working directory no longer exists\n";

  const fs::path gone = work_ / "gone";
  auto from_gone = [&](const std::string& program) {
    fs::create_directory(gone);
    return run_program({"/bin/sh", "-c", "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec '" +
                                            (test::binary_dir() / "bin" / program).string() + "' -t x ./todo.md"},
                       "", work_.path());
  };
  r = from_gone("vesk");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, said);
  // vesk-app on its own, in the foreground.
  {
    test::ScopedEnv own_id("VESK_APP_ID", "dev.vesk.Test.EndToEnd.gone.p" + std::to_string(getpid()));
    r = from_gone("vesk-app");
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, said);
  for (const fs::path& dir : {home, fs::path("/"), work_.path()}) EXPECT_FALSE(fs::exists(dir / "todo.md")) << dir;
}

// A scripted run beside a running service runs in the caller's process: the
// caller gets its log, and the service and its windows stay.
TEST_F(EndToEnd, AScriptRunsBesideTheServiceNotInIt) {
  test::write_file(vault_ / "Meeting.md", "# Meeting\n\nnotes\n");
  ProgramRun r = vesk({"Meeting"});
  ASSERT_EQ(r.status, 0) << r.err;
  const pid_t service = listener_pid(socket());
  ASSERT_GT(service, 0);
  started_.push_back(service);
  ASSERT_TRUE(eventually([&] { return count_lines(windows_titled(service, "Meeting.md")) == 1; }));

  test::write_file(work_ / "steps", "where notes\n");
  test::write_file(work_ / "script.md", "# Script\n\nnotes\n");
  r = vesk({"--script", "steps", "script.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[1] where notes"), std::string::npos) << r.out;
  EXPECT_TRUE(running(service));
  EXPECT_EQ(count_lines(windows_titled(service, "Meeting.md")), 1u);
  EXPECT_EQ(count_lines(windows_titled(service, "script.md")), 0u);
  EXPECT_EQ(listener_pid(socket()), service);
  r = vesk({"Meeting"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// A note long enough to load a piece at a time, with code on every screen,
// coloured on the highlighting thread as the pieces go in.
std::string long_note() {
  const std::string chunk =
      "## Section\n\nA paragraph with **strong** text, a [[Small]] link and `code`.\n\n- [ ] a task\n\n"
      "```python\ndef f(x):\n    return x * 2\n```\n\n";
  std::string note = "# Long\n\n";
  while (note.size() < (3u << 20)) note += chunk;
  return note;
}

// Quitting while a long note loads in the service ends the process, however
// it is asked; nothing saved is lost, the socket is let go, and a later
// request is answered (by a service started afresh).
TEST_F(EndToEnd, QuittingWhileALongNoteLoadsEndsTheService) {
  const std::string note = long_note();
  test::write_file(vault_ / "Long.md", note);
  test::write_file(vault_ / "Small.md", "# Small\n");
  const struct {
    const char* how;
    std::function<void(pid_t)> quit;
  } ways[] = {
      {"--quit", [this](pid_t) { EXPECT_EQ(vesk({"--quit"}, {}, std::chrono::seconds(30)).status, 0); }},
      {"SIGTERM", [](pid_t pid) { kill(pid, SIGTERM); }},
      {"SIGINT", [](pid_t pid) { kill(pid, SIGINT); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    ProgramRun r = vesk({"Long"});
    ASSERT_EQ(r.status, 0) << r.err;
    const pid_t service = listener_pid(socket());
    ASSERT_GT(service, 0);
    started_.push_back(service);
    usleep(LOADING_US);
    way.quit(service);
    // Gone, and its socket with it (a process is a zombie before its last
    // thread has ended and let the socket go).
    ASSERT_TRUE(eventually([&] { return !running(service) && listener_pid(socket()) == 0; }))
        << test::read_file(runtime() / "vesk-service.log");
    EXPECT_EQ(test::read_file(vault_ / "Long.md"), note);

    r = vesk({"Small"}, {}, std::chrono::seconds(60));
    EXPECT_EQ(r.status, 0) << r.err;
    const pid_t next = listener_pid(socket());
    ASSERT_GT(next, 0);
    started_.push_back(next);
    EXPECT_TRUE(eventually([&] { return count_lines(windows_titled(next, "Small.md")) == 1; }));
  }
}

// A scripted run whose steps end while its long note loads ends, and so
// does a window's own process when its last window closes, its edit saved.
TEST_F(EndToEnd, AProcessOfItsOwnEndsWithItsLastWindow) {
  const std::string note = long_note();
  test::write_file(work_ / "Long.md", note);
  test::write_file(work_ / "steps", "wait " + std::to_string(LOADING_US / 1000) + "\n");
  const ProgramRun r = vesk({"--script", "steps", "Long.md"}, {}, std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("done"), std::string::npos) << r.out;

  // On a display of its own: keys typed by xdotool go to the focused
  // window, which must never be one of this test program's own.
  const fs::path small = work_ / "Small.md";
  test::write_file(small, "# Small\n");
  test::write_file(work_ / "last-window.sh",
                   "\"$1\" \"$2\" >/dev/null 2>&1 &\n"
                   "app=$!\n"
                   "w=\"xdotool search --sync --onlyvisible --pid $app --name ^Small.md$ windowfocus --sync %1\"\n"
                   "$w key e type --delay 40 ZQ; $w key Escape; $w key q\n"
                   "for i in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done\n"
                   "if kill -0 $app 2>/dev/null; then kill -9 $app; echo running; else wait $app; echo \"ended $?\"; fi\n");
  const std::string app = (test::binary_dir() / "bin/vesk-app").string();
  const std::string out = shell("timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' sh '" +
                                (work_ / "last-window.sh").string() + "' '" + app + "' '" + small.string() +
                                "' 2>/dev/null");
  EXPECT_EQ(out, "ended 0\n");
  EXPECT_NE(test::read_file(small).find("ZQ"), std::string::npos) << test::read_file(small);
}

// A signal ends the process as --quit does: the edit being typed, inside the
// autosave pause, is on disk byte for byte, and the socket is gone. A signal
// ignored from the start (nohup) stays ignored. On a display of its own, for
// the keys typed by xdotool go to the focused window.
TEST_F(EndToEnd, ASignalSavesTheEditBeingTyped) {
  const fs::path note = vault_ / "n.md";
  const std::string before = "# Note\n\nfirst line\n", after = "# Note\n\nfirst line TYPED\n";
  // $1 the note, $2 the signal, $3 service, plain or nohup. Job control keeps
  // a background program's SIGINT as it is, as in a terminal.
  test::write_file(work_ / "signal.sh",
                   "set -m\n"
                   "case $3 in service) vesk \"$1\" >/dev/null 2>&1 ;;\n"
                   "  plain) vesk-app \"$1\" >/dev/null 2>&1 & ;;\n"
                   "  nohup) nohup vesk-app \"$1\" >/dev/null 2>&1 & ;;\n"
                   "esac\n"
                   "w=$(xdotool search --sync --onlyvisible --name '^n.md$' | head -n 1)\n"
                   "pid=$(xdotool getwindowpid $w)\n"
                   "xdotool windowfocus --sync $w key j e End type --delay 20 ' TYPED'\n"
                   "sleep 0.5\n"  // the keys are in; the autosave waits a second after the last
                   "printf 'before:%s|' \"$(cat \"$1\")\"\n"
                   "kill -$2 $pid\n"
                   "gone() { for i in $(seq 200); do kill -0 $pid 2>/dev/null || return 0; sleep 0.05; done; return 1; }\n"
                   "if [ $3 = nohup ]; then sleep 1.5; kill -0 $pid && printf 'still running|'; kill -TERM $pid; fi\n"
                   "if gone; then echo ended; else kill -9 $pid; echo running; fi\n");
  const struct {
    const char* mode;
    const char* signal;
    bool writable = true;
  } cases[] = {{"service", "TERM"}, {"service", "HUP"}, {"service", "INT"}, {"plain", "TERM"},
               {"plain", "HUP"},    {"plain", "INT"},   {"nohup", "HUP"},   {"service", "TERM", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " SIG" + c.signal + (c.writable ? "" : " read-only"));
    fs::remove(note);
    test::write_file(note, before);
    if (!c.writable) fs::permissions(note, fs::perms::owner_read);
    const std::string out = shell("timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' bash '" +
                                  (work_ / "signal.sh").string() + "' '" + note.string() + "' " + c.signal + " " +
                                  c.mode + " 2>/dev/null");
    const std::string last_words = std::string(c.mode) == "nohup" ? "still running|ended\n" : "ended\n";
    EXPECT_EQ(out, "before:" + before.substr(0, before.size() - 1) + "|" + last_words);
    // A save that fails ends the process all the same, and the log says so.
    EXPECT_EQ(test::read_file(note), c.writable ? after : before);
    const std::string log = test::read_file(runtime() / "vesk-service.log");
    EXPECT_EQ(log.find("vesk: ending on SIGTERM; these couldn't be saved: n.md\n") != std::string::npos,
              !c.writable) << log;
    EXPECT_EQ(listener_pid(socket()), 0);
    EXPECT_FALSE(fs::exists(socket()));
  }
}

// `--quit` and, at once, another request: the quitting service takes no new
// connection, so the request goes to a service started afresh.
TEST_F(EndToEnd, ARequestRightAfterQuitIsAnswered) {
  test::write_file(vault_ / "Meeting.md", "# Meeting\n");
  ASSERT_EQ(vesk({"Meeting"}).status, 0);
  started_.push_back(listener_pid(socket()));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const ProgramRun quit = vesk({"--quit"}, {}, std::chrono::seconds(30));
    const ProgramRun open = vesk({"Meeting"}, {}, std::chrono::seconds(30));
    EXPECT_EQ(quit.status, 0) << quit.err;
    EXPECT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(open.out + open.err, "");
    const pid_t service = listener_pid(socket());
    ASSERT_GT(service, 0);
    started_.push_back(service);
    EXPECT_TRUE(eventually([&] { return count_lines(windows_titled(service, "Meeting.md")) == 1; }));
  }
}

// Clients that connect and send nothing hold up no real request; they are
// closed unanswered at their deadline.
TEST_F(EndToEnd, IdleClientsDelayNoRealRequest) {
  test::write_file(vault_ / "Meeting.md", "# Meeting\n\nnotes\n");
  test::write_file(vault_ / "Other.md", "# Other\n");
  ProgramRun r = vesk({"Meeting"});
  ASSERT_EQ(r.status, 0) << r.err;
  const pid_t service = listener_pid(socket());
  ASSERT_GT(service, 0);
  started_.push_back(service);

  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(test::connect_unix(socket()));
  const auto begin = std::chrono::steady_clock::now();
  r = vesk({"Other"});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(r.status, 0) << r.err;
  std::printf("[ latency ] vesk Other beside twenty idle clients: %.1f ms\n", ms);
  EXPECT_TRUE(eventually([&] { return count_lines(windows_titled(service, "Other.md")) == 1; }));
  for (const int fd : idle) {
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0);  // closed, unanswered
    close(fd);
  }
}

}  // namespace
}  // namespace vesk
