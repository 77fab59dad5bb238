// Time to the first frame of a 10 KB note: `vesk NOTE` through a warm
// service against `vesk-app --bench NOTE` started cold, side by side, with
// the ratio printed at the end. Both count from the moment the command is
// spawned (VESK_T_SPAWN) to the first painted frame ("paint=" of the report).
// Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- build/release/bench/bench_latency
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string note_text(std::size_t bytes) {
  const std::string chunk =
      "## Section\n\nA paragraph with **strong** and *emphasis*, a [[Wiki link]] and `code`.\n\n"
      "- [ ] a task\n- [x] a done task\n  - nested item\n\n"
      "> [!note] Callout\n> body text\n\n```python\ndef f(x):\n    return x * 2\n```\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  std::string out = "# Latency\n\n";
  while (out.size() < bytes) out += chunk;
  return out;
}

// The built programs, beside this benchmark's folder.
fs::path built(const char* relative) { return fs::canonical("/proc/self/exe").parent_path().parent_path() / relative; }

struct Run {
  int status = -1;
  std::string out;
};

// Spawns `argv` with VESK_T_SPAWN set to the spawn time and waits for it.
Run run_timed(const std::vector<std::string>& argv, const fs::path& out_file) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string spawn = std::to_string(monotonic_us());
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VESK_T_SPAWN", spawn.c_str(), 1);
    const int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int n = open("/dev/null", O_RDWR);
    dup2(n, 0);
    dup2(o, 1);
    dup2(n, 2);
    execv(args[0], args.data());
    _exit(126);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  Run r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  std::ifstream in(out_file);
  std::getline(in, r.out);
  return r;
}

// "{name}=12.34" of a bench report, in milliseconds; negative when missing.
double field_ms(const std::string& report, const std::string& name) {
  const auto at = report.find(" " + name + "=");
  return at == std::string::npos ? -1 : std::atof(report.c_str() + at + name.size() + 2);
}

struct Setup {
  fs::path root, note, out;
  pid_t service = 0;
  std::string app = built("bin/vesk-app").string(), client = built("bin/vesk").string();

  Setup() {
    char templ[] = "/tmp/vesk-latency.XXXXXX";
    root = mkdtemp(templ);
    for (const char* d : {"home", "config", "data", "state", "run", "vault"}) fs::create_directories(root / d);
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("VESK_VAULT", (root / "vault").c_str(), 1);
    note = root / "vault" / "Latency.md";
    std::ofstream(note) << note_text(10 * 1024);
    out = root / "out";
  }

  ~Setup() {
    if (service > 0) {
      kill(service, SIGTERM);
      waitpid(service, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The resident service, started once and waited for.
  bool start_service() {
    if (service > 0) return true;
    const std::string id = "dev.vesk.Bench.Warm.p" + std::to_string(getpid());
    service = fork();
    if (service == 0) {
      setenv("VESK_APP_ID", id.c_str(), 1);
      const int n = open("/dev/null", O_RDWR);
      dup2(n, 0);
      dup2(n, 1);
      dup2(n, 2);
      execl(app.c_str(), app.c_str(), "--service", nullptr);
      _exit(126);
    }
    for (int i = 0; i < 1000 && !fs::exists(root / "run" / "vesk.sock"); ++i) usleep(10000);
    return fs::exists(root / "run" / "vesk.sock");
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

std::vector<double> cold_ms, warm_ms;

void measure(benchmark::State& state, const std::vector<std::string>& argv, std::vector<double>& samples) {
  double open = 0, fill = 0;
  for (auto _ : state) {
    // A pause, as between two commands of a person: the last bench window
    // is closed and gone before the next request.
    usleep(300000);
    const Run r = run_timed(argv, setup().out);
    const double ms = field_ms(r.out, "paint");
    open += field_ms(r.out, "open");
    fill += field_ms(r.out, "fill");
    if (r.status != 0 || ms < 0) {
      state.SkipWithError(("no bench report: " + r.out).c_str());
      return;
    }
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  // Where the time goes: until the window is built, and opening the note.
  state.counters["open_ms"] = benchmark::Counter(open, benchmark::Counter::kAvgIterations);
  state.counters["fill_ms"] = benchmark::Counter(fill, benchmark::Counter::kAvgIterations);
}

void BM_ColdStart(benchmark::State& state) {
  // An identifier of its own, so that no running service takes the request.
  setenv("VESK_APP_ID", ("dev.vesk.Bench.Cold.p" + std::to_string(getpid())).c_str(), 1);
  measure(state, {setup().app, "--bench", setup().note.string()}, cold_ms);
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WarmService(benchmark::State& state) {
  if (!setup().start_service()) {
    state.SkipWithError("the service did not start");
    return;
  }
  measure(state, {setup().client, "--bench", setup().note.string()}, warm_ms);
}
BENCHMARK(BM_WarmService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double cold = median(cold_ms), warm = median(warm_ms);
  if (cold > 0 && warm > 0)
    std::printf("first frame, median: cold %.2f ms, warm %.2f ms, cold/warm %.1fx (goal: at least 5x)\n", cold, warm,
                cold / warm);
  return 0;
}
