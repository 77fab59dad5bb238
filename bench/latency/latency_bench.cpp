// Time to the first frame of a 10 KB note: `vesk NOTE` through a warm
// service against `vesk-app --bench NOTE` started cold, side by side, with
// the ratio printed at the end. Both count from the moment the command is
// spawned (VESK_T_SPAWN) to the first painted frame ("paint=" of the report).
// Then the same request while `vesk -` opens an 8 MB capture in the service
// (goal: answered within 1 s), and while an 8 MB note open in it is read
// again after a change on disk (same goal); while a key comes during an 8 MB
// note's first load, while a key follows an Esc that left a block edit and
// rendered the note again, and while a change on disk merges into an open
// edit (same goal each, keys through xdotool); and the peak memory of a fresh
// service that opens a 34 MB capture (goal: under 1 GB), beside its memory before.
// Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- build/release/bench/bench_latency
#include <benchmark/benchmark.h>

#include "../process_bench.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using vesk::bench::built;
using vesk::bench::cpu_ticks;
using vesk::bench::monotonic_us;

std::string note_text(std::size_t bytes) { return vesk::bench::note_text(bytes, "Latency"); }

struct Run {
  int status = -1;
  std::string out;
};

// Starts `argv` with its output into `out_file` and its input from `in_file`
// (or nothing), VESK_T_SPAWN set to the spawn time.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& out_file, const fs::path& in_file = "/dev/null") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string spawned = std::to_string(monotonic_us());
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VESK_T_SPAWN", spawned.c_str(), 1);
    const int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int i = open(in_file.c_str(), O_RDONLY);
    const int n = open("/dev/null", O_RDWR);
    dup2(i, 0);
    dup2(o, 1);
    dup2(n, 2);
    execv(args[0], args.data());
    _exit(126);
  }
  return pid;
}

// Spawns `argv` with VESK_T_SPAWN set to the spawn time and waits for it.
Run run_timed(const std::vector<std::string>& argv, const fs::path& out_file) {
  const pid_t pid = spawn(argv, out_file);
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
  // VESK_LATENCY_APP: another build of the service to measure, e.g. the
  // build before a change, with this tree's client.
  std::string app = std::getenv("VESK_LATENCY_APP") ? std::getenv("VESK_LATENCY_APP") : built("bin/vesk-app").string();
  std::string client = built("bin/vesk").string();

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

  // A resident service on the runtime folder `run`, waited for; 0 when it
  // did not start.
  pid_t start_service_in(const fs::path& run, const std::string& id) const {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("VESK_APP_ID", id.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
      const int n = open("/dev/null", O_RDWR);
      dup2(n, 0);
      dup2(n, 1);
      dup2(n, 2);
      execl(app.c_str(), app.c_str(), "--service", nullptr);
      _exit(126);
    }
    for (int i = 0; i < 1000 && !fs::exists(run / "vesk.sock"); ++i) usleep(10000);
    if (fs::exists(run / "vesk.sock")) return pid;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
  }

  // Whether the resident service still runs: an ended child stays a
  // zombie, which kill(pid, 0) still finds.
  bool service_alive() const { return service > 0 && waitpid(service, nullptr, WNOHANG) == 0; }

  // The resident service, started once and waited for.
  bool start_service() {
    if (service <= 0) service = start_service_in(root / "run", "dev.vesk.Bench.Warm.p" + std::to_string(getpid()));
    return service > 0;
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

// "VmHWM" or "VmRSS" of the process `pid`, in MB.
double memory_mb(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return std::atof(line.c_str() + name.size() + 1) / 1024.0;
  return -1;
}

// Waits, up to `limit_s`, for the service to go quiet: under a tenth of a
// core over `window_us`, measured after a short settling pause (the last
// request's window closing and what it uncovered being drawn again). Calls
// `each` after every window that was not quiet. Answers the seconds it waited.
template <typename Each>
double until_quiet(pid_t service, double limit_s, useconds_t window_us, Each each) {
  const std::int64_t start = monotonic_us();
  const long hz = sysconf(_SC_CLK_TCK);
  while (monotonic_us() - start < static_cast<std::int64_t>(limit_s * 1e6)) {
    usleep(200000);
    const long before = cpu_ticks(service);
    usleep(window_us);
    const long used = cpu_ticks(service) - before;
    if (before < 0 || static_cast<double>(used) / hz < 0.1 * window_us / 1e6) break;
    each();
  }
  return static_cast<double>(monotonic_us() - start) / 1e6;
}

// Starts `vesk -` reading `text_file`, and waits until the service has taken
// the capture in (its file is gone from the runtime folder again).
pid_t start_capture(const fs::path& run, const fs::path& text_file) {
  const pid_t client = spawn({setup().client, "-"}, setup().root / "capture.out", text_file);
  auto capture_there = [&run] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(run, ec))
      if (e.path().filename().native().rfind("vesk-stdin-", 0) == 0) return true;
    return false;
  };
  bool seen = false;
  for (int i = 0; i < 6000; ++i) {  // a minute at most
    const bool there = capture_there();
    if (seen && !there) break;
    seen |= there;
    usleep(1000);
  }
  return client;
}

// The 10 KB note asked for once: its first frame's time goes into `samples`
// and is answered (0 when there was no report).
std::string unanswered;  // the last report without a first frame
int given_up = 0;        // requests the client gave up on

double ask_for_note(const std::vector<std::string>& request, std::vector<double>& samples) {
  const std::int64_t start = monotonic_us();
  const Run r = run_timed(request, setup().out);
  const double ms = field_ms(r.out, "paint");
  if (r.status == 1 && r.out.empty() && &samples != &warm_ms) {
    // The client gave up waiting for the service: it waited at least this long.
    ++given_up;
    const double waited = static_cast<double>(monotonic_us() - start) / 1000.0;
    samples.push_back(waited);
    return waited;
  }
  if (r.status != 0 || ms < 0) {
    unanswered = std::to_string(r.status) + ": " + r.out;
    return 0;
  }
  samples.push_back(ms);
  return ms;
}

std::vector<double> capturing_ms;
double capture_open_s = 0;

// The 10 KB note asked for while the service opens an 8 MB capture: first
// as soon as the service has the capture, then after each pause until the
// service is quiet again.
void BM_WarmServiceWhileCapturing(benchmark::State& state) {
  if (!setup().start_service()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const fs::path big = setup().root / "capture-8mb.md";
  std::ofstream(big) << note_text(8u << 20);
  const std::vector<std::string> request = {setup().client, "--bench", setup().note.string()};
  for (auto _ : state) {
    const std::int64_t start = monotonic_us();
    const pid_t client = start_capture(setup().root / "run", big);
    double worst = 0;
    auto ask = [&] { worst = std::max(worst, ask_for_note(request, capturing_ms)); };
    ask();
    until_quiet(setup().service, 180, 400000, ask);
    capture_open_s = static_cast<double>(monotonic_us() - start) / 1e6;
    waitpid(client, nullptr, 0);
    state.SetIterationTime(worst / 1000.0);
  }
  if (capturing_ms.empty()) {
    state.SkipWithError("no bench report while capturing");
    return;
  }
  state.counters["requests"] = static_cast<double>(capturing_ms.size());
  state.counters["median_ms"] = median(capturing_ms);
  state.counters["capture_s"] = capture_open_s;
}
BENCHMARK(BM_WarmServiceWhileCapturing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<double> reloading_ms;
double reload_s = 0;

// The same request while an 8 MB note open in the service is read again
// after a change on disk: the note is opened and left to load in full, a
// line is added at its top as another program would, and the 10 KB note is
// asked for until the service is quiet again.
void BM_WarmServiceWhileReloading(benchmark::State& state) {
  if (!setup().start_service()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const fs::path big = setup().root / "vault" / "Reloaded.md";
  const std::string text = note_text(8u << 20);
  std::ofstream(big) << text;
  const std::vector<std::string> request = {setup().client, "--bench", setup().note.string()};
  for (auto _ : state) {
    const Run opened = run_timed({setup().client, big.string()}, setup().out);
    if (opened.status != 0) break;
    until_quiet(setup().service, 300, 1000000, [] {});
    const fs::path next = big.string() + ".next";
    std::ofstream(next) << "A line added on disk.\n\n" << text;
    fs::rename(next, big);
    const std::int64_t start = monotonic_us();
    double worst = 0;
    auto ask = [&] { worst = std::max(worst, ask_for_note(request, reloading_ms)); };
    ask();
    until_quiet(setup().service, 300, 400000, ask);
    reload_s = static_cast<double>(monotonic_us() - start) / 1e6;
    state.SetIterationTime(worst / 1000.0);
  }
  if (reloading_ms.empty()) {
    state.SkipWithError("no bench report while reloading");
    return;
  }
  state.counters["requests"] = static_cast<double>(reloading_ms.size());
  state.counters["median_ms"] = median(reloading_ms);
  state.counters["reload_s"] = reload_s;
}
BENCHMARK(BM_WarmServiceWhileReloading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// xdotool run on the window titled `title` (focused first), waited for; what
// it said on its last failure stays in `xdotool_said`.
std::string xdotool_said;

bool to_window(const std::string& title, const std::string& action) {
  const fs::path said = setup().root / "xdotool.out";
  const std::string command = "timeout 60 xdotool search --sync --name '^" + title + "$' windowfocus --sync %1 " +
                              action + " >'" + said.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  if (status == 0) return true;
  std::ifstream in(said);
  xdotool_said = "status " + std::to_string(status) + ": " +
                 std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return false;
}

// Another request's wait while something else happens in the service.
struct Held {
  std::vector<double> ms;
  double over_s = 0;
};
Held key_loading, esc_rerendering, merging;

// An 8 MB note in the vault, opened in the service and left to load in full;
// false when it could not be.
bool open_big(const fs::path& big, const std::string& text) {
  std::ofstream(big) << text;
  const Run opened = run_timed({setup().client, big.string()}, setup().out);
  if (opened.status != 0) return false;
  until_quiet(setup().service, 300, 1000000, [] {});
  return true;
}

// The 10 KB note asked for from now until the service is quiet again.
void ask_until_quiet(benchmark::State& state, Held& held) {
  const std::vector<std::string> request = {setup().client, "--bench", setup().note.string()};
  const std::int64_t start = monotonic_us();
  double worst = 0;
  auto ask = [&] { worst = std::max(worst, ask_for_note(request, held.ms)); };
  ask();
  until_quiet(setup().service, 300, 400000, ask);
  held.over_s = static_cast<double>(monotonic_us() - start) / 1e6;
  state.SetIterationTime(worst / 1000.0);
}

void report_held(benchmark::State& state, const Held& held) {
  if (held.ms.empty()) {
    state.SkipWithError(("no bench report: " + unanswered).c_str());
    return;
  }
  state.counters["requests"] = static_cast<double>(held.ms.size());
  state.counters["median_ms"] = median(held.ms);
  state.counters["given_up"] = given_up;
  given_up = 0;
}

// `j` pressed 0.7 s after an 8 MB note was asked for, while it loads.
void BM_WarmServiceKeyWhileLoading(benchmark::State& state) {
  if (!setup().start_service()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const fs::path big = setup().root / "vault" / "Keyed.md";
  std::ofstream(big) << note_text(8u << 20);
  for (auto _ : state) {
    const std::int64_t start = monotonic_us();
    if (run_timed({setup().client, big.string()}, setup().out).status != 0) {
      state.SkipWithError("the note did not open");
      return;
    }
    const std::int64_t at = start + 700000 - monotonic_us();
    if (at > 0) usleep(static_cast<useconds_t>(at));
    if (!to_window("Keyed.md", "key j")) {
      state.SkipWithError("no window to press a key in");
      return;
    }
    ask_until_quiet(state, key_loading);
    to_window("Keyed.md", "key q");
  }
  report_held(state, key_loading);
}
BENCHMARK(BM_WarmServiceKeyWhileLoading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A block edit of an 8 MB note left with Esc (the note renders again), and
// `j` 0.3 s later, during that rendering.
void BM_WarmServiceKeyAfterEscWhileRendering(benchmark::State& state) {
  if (!setup().start_service()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const fs::path big = setup().root / "vault" / "Escaped.md";
  for (auto _ : state) {
    if (!open_big(big, note_text(8u << 20))) break;
    if (run_timed({setup().client, "-e", big.string()}, setup().out).status != 0) break;
    until_quiet(setup().service, 300, 1000000, [] {});
    if (!to_window("Escaped.md", "type --delay 30 'Typed here.'")) break;
    until_quiet(setup().service, 60, 400000, [] {});
    const std::int64_t start = monotonic_us();
    to_window("Escaped.md", "key Escape");
    const std::int64_t at = start + 300000 - monotonic_us();
    if (at > 0) usleep(static_cast<useconds_t>(at));
    to_window("Escaped.md", "key j");
    ask_until_quiet(state, esc_rerendering);
    to_window("Escaped.md", "key q");
  }
  report_held(state, esc_rerendering);
}
BENCHMARK(BM_WarmServiceKeyAfterEscWhileRendering)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Whether the file at `path` holds every one of `texts`.
bool on_disk_holds(const fs::path& path, const std::vector<std::string>& texts) {
  std::ifstream in(path);
  const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::all_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return on_disk.find(t) != std::string::npos; });
}

// Waits, up to `limit_s`, for the file at `path` to hold all of `texts`,
// calling `each` between looks; false when it never did.
template <typename Each>
bool until_on_disk(const fs::path& path, const std::vector<std::string>& texts, double limit_s, Each each) {
  const std::int64_t start = monotonic_us();
  while (!on_disk_holds(path, texts)) {
    if (monotonic_us() - start > static_cast<std::int64_t>(limit_s * 1e6)) return false;
    each();
    usleep(500000);
  }
  return true;
}

// An 8 MB note with a block edit open and typed into, changed on disk (a
// line added at its top): the change merges into the edit. The service's
// CPU says nothing here: the first load goes on in pieces for a minute and
// more, some of it below the quiet mark. What was typed reaching the disk
// does: keys wait for the rest of the note, then go into the edit, whose
// autosave writes them. So the change is written only once the first
// words are on disk, and the other request is asked for until words typed
// after the change are too: they wait for the merge's rendering and the
// edit resumed in it.
void BM_WarmServiceMergeIntoOpenEdit(benchmark::State& state) {
  if (!setup().start_service()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const fs::path big = setup().root / "vault" / "Merged.md";
  const std::string typed = "Typed here.", added = "A line added on disk.", after = "Typed after.";
  const std::vector<std::string> request = {setup().client, "--bench", setup().note.string()};
  for (auto _ : state) {
    if (!open_big(big, note_text(8u << 20))) break;
    if (run_timed({setup().client, "-e", big.string()}, setup().out).status != 0) break;
    if (!to_window("Merged.md", "type --delay 30 '" + typed + "'")) {
      state.SkipWithError(("no window to type in: " + xdotool_said).c_str());
      return;
    }
    if (!until_on_disk(big, {typed}, 600, [] {})) {
      state.SkipWithError("what was typed into the edit never reached the disk");
      return;
    }
    until_quiet(setup().service, 60, 1000000, [] {});
    std::ifstream in(big);
    const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path next = big.string() + ".next";
    std::ofstream(next) << added << "\n\n" << on_disk;
    fs::rename(next, big);
    const std::int64_t start = monotonic_us();
    double worst = 0;
    auto ask = [&] { worst = std::max(worst, ask_for_note(request, merging.ms)); };
    // The edit's window is still there once the service has seen the
    // change, and after another request.
    auto window_there = [] {
      return std::system("xdotool search --name '^Merged.md$' >/dev/null 2>&1") == 0;
    };
    auto gone = [&](const char* when) {
      const std::string what = setup().service_alive() ? "the edit's window closed " : "the service ended ";
      state.SkipWithError((what + when).c_str());
    };
    usleep(1500000);
    if (!window_there()) return gone("after the change on disk, before any other request");
    ask();
    usleep(500000);
    if (!window_there()) return gone("after the change on disk and one other request");
    // The service has seen the change by now (it looks again shortly after
    // a file event), so these keys come after the merge, not before it. No
    // waiting for the focus: the service may be busy merging, and the keys
    // wait in the X server meanwhile.
    const std::int64_t at = start + 3000000 - monotonic_us();
    if (at > 0) usleep(static_cast<useconds_t>(at));
    const std::string keys = "timeout 60 xdotool search --sync --name '^Merged.md$' windowfocus %1 sleep 0.3 "
                             "type --delay 30 ' " + after + "' >/dev/null 2>&1";
    if (std::system(keys.c_str()) != 0) {
      std::system("xdotool search --name . getwindowname %@ >&2");
      std::fprintf(stderr, "service alive: %d\n", setup().service_alive());
      state.SkipWithError("no window to type in after the change");
      return;
    }
    if (!until_on_disk(big, {added, typed, after}, 300, ask)) {
      const std::string focus = "xdotool getwindowfocus getwindowname >&2; xdotool search --name Merged getwindowname %@ >&2";
      std::system(focus.c_str());
      state.SkipWithError("the change on disk never merged into the edit");
      return;
    }
    until_quiet(setup().service, 60, 400000, ask);
    merging.over_s = static_cast<double>(monotonic_us() - start) / 1e6;
    state.SetIterationTime(worst / 1000.0);
    to_window("Merged.md", "key Escape");
    until_quiet(setup().service, 300, 1000000, [] {});
    to_window("Merged.md", "key q");
  }
  report_held(state, merging);
}
BENCHMARK(BM_WarmServiceMergeIntoOpenEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

double rss_before_mb = 0, rss_peak_mb = 0, rss_after_mb = 0;

// A fresh service, warmed by one request, then a 34 MB capture; its peak
// memory once the capture is open and the service quiet.
void BM_CaptureMemory(benchmark::State& state) {
  const fs::path run = setup().root / "run-memory";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const fs::path big = setup().root / "capture-34mb.md";
  std::ofstream(big) << note_text(34u << 20);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = runtime ? runtime : "";
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);  // for the clients
  const pid_t service = setup().start_service_in(run, "dev.vesk.Bench.Memory.p" + std::to_string(getpid()));
  for (auto _ : state) {
    if (service <= 0) break;
    run_timed({setup().client, "--bench", setup().note.string()}, setup().out);
    until_quiet(service, 30, 400000, [] {});
    rss_before_mb = memory_mb(service, "VmRSS");
    const std::int64_t start = monotonic_us();
    const pid_t client = start_capture(run, big);
    until_quiet(service, 600, 1000000, [] {});
    waitpid(client, nullptr, 0);
    rss_peak_mb = memory_mb(service, "VmHWM");
    rss_after_mb = memory_mb(service, "VmRSS");
    state.SetIterationTime(static_cast<double>(monotonic_us() - start) / 1e6);
  }
  setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  if (service <= 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  kill(service, SIGTERM);
  waitpid(service, nullptr, 0);
  state.counters["rss_before_mb"] = rss_before_mb;
  state.counters["peak_mb"] = rss_peak_mb;
  state.counters["rss_after_mb"] = rss_after_mb;
}
BENCHMARK(BM_CaptureMemory)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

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
  if (!capturing_ms.empty())
    std::printf("first frame while an 8 MB capture opens: worst %.2f ms, median %.2f ms of %zu requests over %.1f s"
                " (warm baseline %.2f ms; goal: under 1000 ms)\n",
                *std::max_element(capturing_ms.begin(), capturing_ms.end()), median(capturing_ms),
                capturing_ms.size(), capture_open_s, warm);
  if (!reloading_ms.empty())
    std::printf("first frame while an 8 MB note is read again after a change on disk: worst %.2f ms, median %.2f ms"
                " of %zu requests over %.1f s (warm baseline %.2f ms; goal: under 1000 ms)\n",
                *std::max_element(reloading_ms.begin(), reloading_ms.end()), median(reloading_ms),
                reloading_ms.size(), reload_s, warm);
  const std::pair<const char*, const Held*> held[] = {
      {"a key during an 8 MB note's load", &key_loading},
      {"a key after an Esc that renders an 8 MB note again", &esc_rerendering},
      {"a change on disk merged into an open edit of an 8 MB note", &merging},
  };
  for (const auto& [what, h] : held)
    if (!h->ms.empty())
      std::printf("first frame while %s: worst %.2f ms, median %.2f ms of %zu requests over %.1f s"
                  " (warm baseline %.2f ms; goal: under 1000 ms)\n",
                  what, *std::max_element(h->ms.begin(), h->ms.end()), median(h->ms), h->ms.size(), h->over_s, warm);
  if (rss_peak_mb > 0)
    std::printf("service memory with a 34 MB capture: peak %.0f MB (VmHWM), %.0f MB after, %.0f MB before"
                " (goal: peak under 1024 MB)\n",
                rss_peak_mb, rss_after_mb, rss_before_mb);
  return 0;
}
