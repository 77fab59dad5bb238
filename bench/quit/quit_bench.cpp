// How long `vesk-app NOTE` takes to end after "q" closes its only window:
// for a 8 MB note that was edited (a block changed and committed, so the
// note was rendered again), beside a short note as the baseline. Counted from
// the key sent to the process reaped. VESK_QUIT_APPS (paths joined by ':')
// measures other builds of vesk-app in the same run, after the one beside
// this benchmark, e.g. the build before a change.
// Needs a display and a session bus, and xdotool:
//   xvfb-run -a dbus-run-session -- build/release/bench/bench_quit
#include <benchmark/benchmark.h>

#include "../process_bench.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using vesk::bench::built;
using vesk::bench::cpu_ticks;
using vesk::bench::monotonic_us;

std::string note_text(std::size_t bytes) { return vesk::bench::note_text(bytes, "Quit"); }

struct Setup {
  fs::path root;
  Setup() {
    char templ[] = "/tmp/vesk-quit.XXXXXX";
    root = mkdtemp(templ);
    for (const char* d : {"home", "config", "data", "state", "run", "vault"}) fs::create_directories(root / d);
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("VESK_VAULT", (root / "vault").c_str(), 1);
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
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

// Waits, up to `limit_s`, until `pid` uses under a tenth of a core over a second.
void until_quiet(pid_t pid, double limit_s) {
  const std::int64_t start = monotonic_us();
  const long hz = sysconf(_SC_CLK_TCK);
  while (monotonic_us() - start < static_cast<std::int64_t>(limit_s * 1e6)) {
    usleep(200000);
    const long before = cpu_ticks(pid);
    usleep(1000000);
    const long used = cpu_ticks(pid) - before;
    if (before < 0 || static_cast<double>(used) / hz < 0.1) return;
  }
}

// Opens `note` in `app` on its own, edits it when asked, and answers the
// seconds from "q" to the process's end (two minutes at most); negative when
// the edit was not saved.
double exit_after_q(const std::string& app, const fs::path& note, bool edit) {
  static int run = 0;
  const std::string id = "dev.vesk.Bench.Quit.p" + std::to_string(getpid()) + "." + std::to_string(++run);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VESK_APP_ID", id.c_str(), 1);
    const int n = open("/dev/null", O_RDWR);
    dup2(n, 0);
    dup2(n, 1);
    dup2(n, 2);
    execl(app.c_str(), app.c_str(), note.c_str(), nullptr);
    _exit(126);
  }
  const std::string window = "xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " --name '^" +
                             note.filename().string() + "$' windowfocus --sync %1 ";
  shell(window + "> /dev/null");
  until_quiet(pid, 600);
  if (edit) {
    // A block edited and committed: the note is rendered again and saved.
    shell(window + "key e type --delay 50 'edited' > /dev/null");
    shell(window + "key Escape > /dev/null");
    until_quiet(pid, 600);
  }
  const std::int64_t start = monotonic_us();
  // xdotool may find the window gone before it has let go of the key.
  shell(window + "key q > /dev/null 2>&1");
  int ws = 0;
  for (int i = 0; i < 12000 && waitpid(pid, &ws, WNOHANG) == 0; ++i) usleep(10000);  // two minutes at most
  const double s = static_cast<double>(monotonic_us() - start) / 1e6;
  if (waitpid(pid, &ws, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (edit && shell("grep -c edited '" + note.string() + "'") != "1\n") return -1;
  return s;
}

void BM_ExitAfterQ(benchmark::State& state, const std::string& app, std::size_t bytes, bool edit) {
  const fs::path note = setup().root / "vault" / ("Quit" + std::to_string(bytes) + ".md");
  for (auto _ : state) {
    std::ofstream(note) << note_text(bytes);
    const double s = exit_after_q(app, note, edit);
    if (s < 0) {
      state.SkipWithError("the edit did not reach the note");
      return;
    }
    state.SetIterationTime(s);
  }
}

// The built vesk-app, then those of VESK_QUIT_APPS, each for the short note
// and the edited long one, one after another.
const int registered = [] {
  std::vector<std::pair<std::string, std::string>> apps{{"here", built("bin/vesk-app").string()}};
  if (const char* more = std::getenv("VESK_QUIT_APPS")) {
    std::string list = more;
    for (std::size_t from = 0, n = 0; from <= list.size(); ++n) {
      const std::size_t to = std::min(list.find(':', from), list.size());
      if (to > from) apps.emplace_back("other" + std::to_string(n), list.substr(from, to - from));
      from = to + 1;
    }
  }
  for (const auto& [label, app] : apps) {
    benchmark::RegisterBenchmark(("BM_ExitAfterQ/short/" + label).c_str(), BM_ExitAfterQ, app, 10u << 10, false)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark(("BM_ExitAfterQ/edited_8mb/" + label).c_str(), BM_ExitAfterQ, app, 8u << 20, true)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  return 0;
}();

}  // namespace
