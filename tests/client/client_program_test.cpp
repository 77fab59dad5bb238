// The built `vesk` program against a stand-in service and a stand-in `vesk-app`.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>

#include "client/capture.hpp"
#include "client/client_support.hpp"
#include "client/service_start.hpp"
#include "core/decimal.hpp"
#include "core/runtime_dir.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using test::TempDir;
namespace fs = std::filesystem;

fs::path built_client() { return test::binary_dir() / "bin" / "vesk"; }

// Runs readelf on the built program and compares the whole set of shared libraries it names, so an
// added library fails the test as surely as a lost one.
TEST(ClientProgram, NeedsOnlyTheCLibraryUnwinderAndLoader) {
  const std::string command = "readelf -d '" + built_client().string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> needed;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string_view l = line;
    if (l.find("(NEEDED)") == std::string_view::npos) continue;
    const auto open = l.find('['), close = l.find(']');
    needed.emplace(l.substr(open + 1, close - open - 1));
  }
  // pclose gives the exit status of the command, so a readelf that is absent or can't read the
  // file fails here and not as a puzzling empty set.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(needed, (std::set<std::string>{"libc.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2"}));
}

// A copy of `vesk` with a stand-in `vesk-app` beside it: with --service it
// only says it started; otherwise it prints its arguments and exits 3.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_ / "bin");
    fs::copy_file(built_client(), vesk());
    fs::create_directory(rt());
    fs::permissions(rt(), fs::perms::owner_all);
    // With --service the script exits without listening, so a test that wants an answer must
    // supply a FakeService. The app: prefix and status 3 are how the tests tell that the app ran
    // in place; the brackets show where one argument ends and the next begins.
    test::write_script(bin_ / "bin" / "vesk-app",
                       "if [ \"$1\" = --service ]; then echo up > " + started().string() +
                           "; exit 0; fi\n"
                           "printf 'app:'; printf ' [%s]' \"$@\"; echo; exit 3\n");
  }

  fs::path vesk() const { return bin_ / "bin" / "vesk"; }
  fs::path rt() const { return bin_ / "run"; }
  fs::path started() const { return bin_ / "started"; }

  test::ProgramRun run(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> argv{vesk().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_program(argv, input, work_.path());
  }

  // Builds the bytes a service should receive: the word vesk/1, the client's folder and the
  // arguments, with a zero byte after each. The s suffix matters, since a plain literal would stop
  // at its zero byte. The path is made canonical because the system reports the current folder
  // with links resolved.
  std::string request_of(const std::vector<std::string>& args) const {
    std::string r = "vesk/1\0"s + fs::canonical(work_.path()).string() + "\0"s;
    for (const auto& a : args) r += a + "\0"s;
    return r;
  }

  // bin_ must come before runtime_, whose initializer uses it: members are built in the order they
  // are declared.
  TempDir bin_, work_;
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (bin_ / "run").string()};
};

TEST_F(Program, VersionIsAnsweredOnlyAsTheFirstArgument) {
  for (const auto& args : {std::vector<std::string>{"-V", "extra"}, {"--version"}}) {
    const auto r = run(args);
    EXPECT_EQ(r.out, "vesk 0.1.0\n");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_FALSE(fs::exists(started()));
  // Later, it is forwarded like any argument.
  test::FakeService service(rt() / "vesk.sock", "exit 0\nvesk 0.1.0\n");
  const auto r = run({"note.md", "-V"});
  EXPECT_EQ(r.out, "vesk 0.1.0\n");
  EXPECT_EQ(service.request(), request_of({"note.md", "-V"}));
}

TEST_F(Program, ForwardsTheRequestWithStandardInputCaptured) {
  test::FakeService service(rt() / "vesk.sock", "exit 2\nvesk: unknown option --x\n");
  const auto r = run({"-", "note.md", "--x"}, "hi\n");
  // The file is named after the client's process id and the argument's place in the list, here 0.
  // run_program executes the client directly in the child it forks, so r.pid is that id.
  const fs::path capture = capture_path(rt(), r.pid, 0);
  EXPECT_EQ(service.request(), request_of({capture.string(), "note.md", "--x"}));
  EXPECT_EQ(r.out, "vesk: unknown option --x\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(test::read_file(capture), "hi\n");
  struct stat st {};
  ASSERT_EQ(stat(capture.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(started()));
}

TEST_F(Program, TheReplyStatusBecomesTheExitStatus) {
  // The reply's first line carries the status and the rest is text to print. A process exit keeps
  // the low eight bits, so -3 is seen as 256 - 3 = 253. A reply without a line feed has no text,
  // and a status that is not a number counts as 1 without losing the text.
  struct Case {
    std::string reply;
    int status;
    std::string out;
  } cases[] = {
      {"exit  -3 \n", 253, ""},
      {"exit 0", 0, ""},
      {"exit zero\nstill printed\n", 1, "still printed\n"},
  };
  for (const auto& c : cases) {
    // A FakeService answers one connection, so each case needs its own. Its thread is joined at
    // the end of the loop body, before the next one listens on the same path.
    test::FakeService service(rt() / "vesk.sock", c.reply);
    const auto r = run({"a"});
    EXPECT_EQ(r.status, c.status) << c.reply;
    EXPECT_EQ(r.out, c.out) << c.reply;
  }
}

TEST_F(Program, BenchRequestsCarryTheirTimesToTheService) {
  test::ScopedEnv spawn("VESK_T_SPAWN", "-12");
  test::FakeService service(rt() / "vesk.sock", "exit 0\nmain=0.10 paint=9.00\n");
  const auto r = run({"--bench", "a.md"});
  EXPECT_EQ(r.out, "main=0.10 paint=9.00\n");
  const std::string request = service.request();
  const std::string head = request_of({"--bench", "a.md", "--t0=-12"}) + "--tmain=";
  ASSERT_TRUE(request.starts_with(head)) << request;
  ASSERT_TRUE(request.ends_with("\0"s));
  // The extra - 1 leaves out the zero byte that closes the last argument, which is not part of the
  // number.
  const auto tmain = parse_signed_decimal(
      std::string_view(request).substr(head.size(), request.size() - head.size() - 1));
  ASSERT_TRUE(tmain.has_value());
  EXPECT_GT(*tmain, 0);
}

TEST_F(Program, WithoutAServiceOneIsStartedAndTheRequestGoesThere) {
  // The stand-in service's socket appears only once it has been started.
  test::FakeService service(rt() / "vesk.sock", "exit 0\n", started());
  // The client finds no socket and runs vesk-app --service; the script writes the started file,
  // the FakeService thread sees it and begins to listen, and a later attempt to connect gets
  // through.
  const auto r = run({"Meeting"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(service.request(), request_of({"Meeting"}));
  EXPECT_TRUE(fs::exists(started()));
}

TEST_F(Program, ForegroundRequestsRunTheAppInPlace) {
  for (const char* flag : {"--help", "-h", "--check"}) {
    const auto r = run({flag, "x y"});
    EXPECT_EQ(r.out, "app: ["s + flag + "] [x y]\n");
    EXPECT_EQ(r.status, 3);
  }
  const auto bench = run({"--bench", "a.md"});
  EXPECT_TRUE(bench.out.starts_with("app: [--bench] [a.md] [--t0=")) << bench.out;
  EXPECT_FALSE(fs::exists(started()));
}

// Its log and screenshots belong to the caller, and its end must not end
// the service: a scripted run never goes to the service.
TEST_F(Program, AScriptRunsTheAppInPlaceEvenBesideAService) {
  test::FakeService service(rt() / "vesk.sock", "exit 0\n");
  const auto r = run({"--script", "steps", "a.md"});
  EXPECT_EQ(r.out, "app: [--script] [steps] [a.md]\n");
  EXPECT_EQ(r.status, 3);
  // The service's one connection is still free for someone else.
  EXPECT_EQ(test::socket_round_trip(rt() / "vesk.sock", "marker"), "exit 0\n");
  // Had the script run connected, its request would have used up the single connection and be
  // recorded here in place of marker.
  EXPECT_EQ(service.request(), "marker");
  EXPECT_FALSE(fs::exists(started()));
}

// More on standard input than the runtime folder holds: said, and nothing
// half-written is left there or passed on. A real full file system, a small
// tmpfs mounted in a mount namespace of a child of the test.
TEST_F(Program, StandardInputThatDoesNotFitIsNotKept) {
  // Variables set in the forked child are lost to the test process, so the child hands over its
  // findings in this file. It lies outside the runtime folder, which the mount covers.
  const fs::path report = bin_ / "report";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Mounts are made private first so that the tmpfs does not spread to the namespace of the test
    // process. Status 77 means that the system refused a step; the parent then skips the test.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", rt().c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0)
      _exit(77);
    // 50,000 bytes are more than the 16 KiB file system holds, yet below the 60,000 that
    // run_program accepts.
    const auto r = run({"-"}, std::string(50'000, 'x'));
    std::string left;
    for (const auto& e : fs::directory_iterator(rt())) left += e.path().filename().string() + " ";
    test::write_file(report, std::to_string(r.status) + "\n" + r.err + "left: " + left + "\n" + r.out +
                                 "pid " + std::to_string(r.pid));
    // _exit ends the child here, without running the fixture's teardown or returning to the test
    // runner, which both belong to the parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private tmpfs mount here";
  const std::string got = test::read_file(report);
  const std::string pid = got.substr(got.rfind("pid ") + 4);
  EXPECT_EQ(got, "1\nvesk: couldn't keep stdin in " + (rt() / ("vesk-stdin-" + pid + "-0.md")).string() +
                     ": No space left on device\nleft: \npid " + pid);
  EXPECT_FALSE(fs::exists(started()));
}

TEST_F(Program, QuitWithNothingRunningSucceedsQuietly) {
  const auto r = run({"--quit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(fs::exists(started()));
}

// A service that is ending closes the requests it has not run: the client
// goes on as when none answers, and never ends with an error and no word.
TEST_F(Program, ARequestClosedUnansweredGoesOnAsWhenNoneAnswers) {
  const std::string log = (rt() / "vesk-service.log").string();
  // The first service reads the request and closes without a reply. An ordinary request then goes
  // to a newly started service; if that one is silent too, the client gives up with status 1 and
  // names the log. For --quit the silent close counts as success.
  const struct Case {
    std::vector<std::string> args;
    std::string next_reply;  // of the service started afresh
    int status;
    std::string out, err;
    bool starts;
  } cases[] = {
      {{"Meeting"}, "exit 0\nopened\n", 0, "opened\n", "", true},
      {{"--quit"}, "", 0, "", "", false},
      {{"Meeting"}, "", 1, "", "vesk: the service closed the connection without answering; its log is " + log + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " then " + (c.next_reply.empty() ? "unanswered" : c.next_reply));
    // A started file left by the case before would let next listen at once and take the socket
    // path from ending.
    fs::remove(started());
    std::optional<test::FakeService> next;
    {
      test::FakeService ending(rt() / "vesk.sock", "");
      // ending has no trigger and listens already, while next waits for the started file. For
      // --quit none is made, as its thread would wait ten seconds for a file that doesn't come.
      if (c.starts) next.emplace(rt() / "vesk.sock", c.next_reply, started());
      const auto r = run(c.args);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(ending.request(), request_of(c.args));
    }
    EXPECT_EQ(fs::exists(started()), c.starts);
    if (next) {
      EXPECT_EQ(next->request(), request_of(c.args));
    }
  }
}

TEST_F(Program, AServiceThatCannotStartFallsBackToTheAppInPlace) {
  test::ScopedEnv home("HOME", (bin_ / "no-such-home").string());
  const auto r = run({"Meeting"});
  EXPECT_EQ(r.out, "app: [Meeting]\n");
  EXPECT_EQ(r.status, 3);
}

TEST_F(Program, AServiceThatNeverAnswersFallsBackAfterFiveSeconds) {
  const auto begin = std::chrono::steady_clock::now();
  const auto r = run({"Meeting"});
  // The script has started and exited, but no one listens, so the client waits out the limit. With
  // just a lower bound checked, a slow machine can't fail this.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, SERVICE_START_TIMEOUT);
  EXPECT_TRUE(fs::exists(started()));
  EXPECT_EQ(r.out, "app: [Meeting]\n");
  EXPECT_EQ(r.status, 3);
}

TEST_F(Program, AnAppThatCannotRunIsStatus127) {
  const fs::path app = bin_ / "bin" / "vesk-app";
  // Without an execute bit the system refuses to run the file. The client reports that as 127,
  // distinct from the 125 and 126 that run_program's child uses for its own failures.
  fs::permissions(app, fs::perms::owner_read | fs::perms::owner_write);
  const auto r = run({"Meeting"});
  EXPECT_EQ(r.err, "vesk: could not start " + app.string() + ": Permission denied\n");
  EXPECT_EQ(r.status, 127);
}

TEST_F(Program, TheAppBesideTheClientComesBeforeTheOneOnPath) {
  TempDir path_dir, lone;
  test::write_script(path_dir / "vesk-app", "echo path app; exit 4\n");
  test::ScopedEnv path("PATH", path_dir.path().string() + ":/usr/bin:/bin");
  auto r = run({"--help"});
  EXPECT_EQ(r.out, "app: [--help]\n");
  fs::copy_file(vesk(), lone / "vesk");
  r = test::run_program({(lone / "vesk").string(), "--help"});
  EXPECT_EQ(r.out, "path app\n");
  EXPECT_EQ(r.status, 4);
}

// A runtime folder so deep that the socket's path is longer than a socket
// address holds: no service could ever listen there.
class ProgramWithDeepRuntimeFolder : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    fs::create_directories(deep_);
    fs::permissions(deep_, fs::perms::owner_all);
  }

  // The name alone is 110 bytes, over the 107 that fit whatever comes before it, but short enough
  // for a single folder name.
  fs::path deep_ = bin_ / std::string(110, 'r');
  // Built after the base class's member of the same name, so this value is in force when the
  // client runs.
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", deep_.string()};
};

TEST_F(ProgramWithDeepRuntimeFolder, TheAppRunsInPlaceAtOnceWithAWord) {
  const fs::path socket = deep_ / "vesk.sock";
  const auto r = run({"Meeting"});
  EXPECT_EQ(r.err, "vesk: the socket path " + socket.string() + " is " + std::to_string(socket.native().size()) +
                       " bytes, more than a socket address holds (107); running without the service\n");
  EXPECT_EQ(r.out, "app: [Meeting]\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(fs::exists(started()));  // no service started, none waited for
  // Standard input is still kept there.
  const auto piped = run({"-"}, "hi\n");
  EXPECT_EQ(piped.out.rfind("app: [" + deep_.string() + "/vesk-stdin-", 0), 0u) << piped.out;
  EXPECT_EQ(run({"--quit"}).status, 0);
}

// With XDG_RUNTIME_DIR unset, the runtime folder is sought under TMPDIR as vesk- plus the user id.
// SetUp puts a folder there that the group can read and enter, so the lookup fails.
class ProgramWithoutRuntimeFolder : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    // A folder that is not private is refused as the runtime folder.
    const fs::path shared = tmp_ / ("vesk-" + std::to_string(getuid()));
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The lookup runs in the test process under the environment the client will inherit, so error_
    // holds the very words the client should print.
    const auto rt = runtime_dir();
    ASSERT_FALSE(rt.ok());
    error_ = rt.error();
  }

  test::ScopedEnv no_runtime_{"XDG_RUNTIME_DIR", std::nullopt};
  TempDir tmp_;
  test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  std::string error_;
};

TEST_F(ProgramWithoutRuntimeFolder, TheAppRunsInPlaceWithAWord) {
  const auto r = run({"Meeting"});
  EXPECT_EQ(r.err, "vesk: " + error_ + "; running without the service\n");
  EXPECT_EQ(r.out, "app: [Meeting]\n");
  EXPECT_FALSE(fs::exists(started()));
  // A request that runs in place anyway needs no word.
  EXPECT_EQ(run({"--help"}).err, "");
}

TEST_F(ProgramWithoutRuntimeFolder, StandardInputCannotBeKept) {
  // Unlike a plain request, this one does not go on in place: the empty output shows that the app
  // did not run.
  const auto r = run({"-"}, "hi\n");
  EXPECT_EQ(r.err, "vesk: nowhere private to keep stdin: " + error_ + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace vesk
