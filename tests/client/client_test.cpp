/*
 * Calls the client's parts directly in the test process: reading flags, trading a request for a
 * reply over a socket, copying piped input into files, and finding the app. Exchange tests play
 * the service through a socket pair or a FakeService. Capture tests pass an argument list that is
 * changed in place, then check both the list and the files in a temporary runtime folder. Where a
 * pipe can't hold the data or has no reader yet, a second thread writes it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client/arguments.hpp"
#include "client/capture.hpp"
#include "client/client_support.hpp"
#include "client/service_client.hpp"
#include "client/service_start.hpp"
#include "core/atomic_write.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using test::TempDir;
namespace fs = std::filesystem;

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// run_client is called in this process, so the folder it puts in the request is the test's own.
std::string cwd_bytes() { return fs::current_path().string(); }

TEST(ClientArguments, ForegroundQuitAndBenchFlagsMatchWholeArguments) {
  EXPECT_TRUE(needs_foreground({"note", "-h"}));
  EXPECT_TRUE(needs_foreground({"--help"}));
  EXPECT_TRUE(needs_foreground({"--check"}));
  EXPECT_TRUE(needs_foreground({"a.md", "--bench"}));
  EXPECT_TRUE(needs_foreground({"--script", "steps", "a.md"}));
  EXPECT_TRUE(has_script_flag({"--script", "steps", "a.md"}));
  EXPECT_FALSE(has_script_flag({"--scripts", "-script"}));
  EXPECT_FALSE(needs_foreground({"--helpme", "-hh", "--bench=1", "-t", "--quit"}));
  EXPECT_FALSE(needs_foreground({}));
  EXPECT_TRUE(has_quit_flag({"x", "--quit"}));
  EXPECT_FALSE(has_quit_flag({"--quit=1"}));
  EXPECT_TRUE(has_bench_flag({"--bench"}));
  EXPECT_FALSE(has_bench_flag({"-bench"}));
}

TEST(ClientArguments, BenchTimesAreAppendedWithTheSpawnTimeWhenWellFormed) {
  // 500 is the start time handed in, and spawn is the text of the environment value, null when
  // unset. A well-formed value becomes --t0, so +40 gives 40. Otherwise --t0 falls back to 500: a
  // lone sign, an empty text, twenty digits that overflow 64 bits, or 12 followed by a stray byte,
  // which is not read as 12.
  struct Case {
    Arguments args;
    const char* spawn;
    Arguments expected;
  } cases[] = {
      {{"--bench", "a.md"}, nullptr, {"--bench", "a.md", "--t0=500", "--tmain=500"}},
      {{"--bench"}, "-12", {"--bench", "--t0=-12", "--tmain=500"}},
      {{"--bench"}, "+40", {"--bench", "--t0=40", "--tmain=500"}},
      {{"--bench"}, "+", {"--bench", "--t0=500", "--tmain=500"}},
      {{"--bench"}, "", {"--bench", "--t0=500", "--tmain=500"}},
      {{"--bench"}, "99999999999999999999", {"--bench", "--t0=500", "--tmain=500"}},
      {{"--bench"}, "12\xFF", {"--bench", "--t0=500", "--tmain=500"}},
      // Unlike the app's own start, an existing --t0= does not stop them.
      {{"--bench", "--t0=5"}, nullptr, {"--bench", "--t0=5", "--t0=500", "--tmain=500"}},
      {{"a.md"}, "7", {"a.md"}},
  };
  for (auto& c : cases) {
    add_bench_times(c.args, 500, c.spawn);
    EXPECT_EQ(c.args, c.expected) << (c.spawn ? c.spawn : "(unset)");
  }
}

// The service's end of a connection, with its reply already queued.
class ClientExchange : public ::testing::Test {
 protected:
  // run_client gets fds_[0] and closes it, so TearDown has just the service's end, fds_[1], to
  // close.
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    if (fds_[1] >= 0) close(fds_[1]);
  }

  struct Outcome {
    std::optional<int> status;
    std::string out, err, request;
  };

  Outcome exchange(const std::string& reply, const Arguments& args) {
    // The reply is queued before the client runs, so one thread can play both sides as long as the
    // reply fits in the socket buffer. Shutting down the sending side marks the reply's end, while
    // the request can still be read from the same descriptor afterwards.
    EXPECT_EQ(write(fds_[1], reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    shutdown(fds_[1], SHUT_WR);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.status = run_client(fds_[0], args);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    o.request = read_all(fds_[1]);
    return o;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(ClientExchange, SendsTheRequestAndPrintsTheReplyText) {
  // A byte that is not valid UTF-8 must pass unchanged, and the empty last argument must survive
  // as a zero byte of its own.
  const Outcome o = exchange("exit 2\nvesk: unknown option --x\nUsage\n", {"--x", "n\xFFte", ""});
  EXPECT_EQ(o.request, "vesk/1\0"s + cwd_bytes() + "\0--x\0n\xFFte\0\0"s);
  EXPECT_EQ(o.out, "vesk: unknown option --x\nUsage\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 2);
  // The socket was closed: the descriptor number is free again.
  EXPECT_EQ(fcntl(fds_[0], F_GETFD), -1);
}

TEST_F(ClientExchange, ReplyWithoutLineFeedPrintsNothing) {
  // Without a line feed the whole reply is the status line, so the status counts but there is no
  // text.
  const Outcome o = exchange("exit 0", {"a"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
}

TEST_F(ClientExchange, GarbageStatusIsOneButTheTextIsStillPrinted) {
  const Outcome o = exchange("status 0\nhello\n", {});
  EXPECT_EQ(o.request, "vesk/1\0"s + cwd_bytes() + "\0"s);
  EXPECT_EQ(o.out, "hello\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 1);
}

TEST_F(ClientExchange, NegativeStatusIsReturnedAsIs) {
  EXPECT_EQ(exchange("exit  -3 \n", {}).status, -3);
}

// A connection closed without a word is no answer: the caller asks again.
TEST_F(ClientExchange, AnEmptyReplyIsNoAnswer) {
  const Outcome o = exchange("", {"x"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, std::nullopt);
}

TEST_F(ClientExchange, AClosedServiceIsNoAnswerWithoutSigpipe) {
  // With the peer gone, a plain write would raise SIGPIPE and kill the whole test program. The -1
  // keeps TearDown from closing the descriptor a second time.
  close(fds_[1]);
  fds_[1] = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_client(fds_[0], {"note"}), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ClientExchangeBig, ALargeRequestAndReplyCrossTheSocketWhole) {
  // Larger than the socket buffers: both directions must loop.
  TempDir dir;
  // The service reads all 3 MiB before it sends its 2 MiB, so the client must finish sending and
  // shut down its side before it waits for the reply.
  const std::string big(3 << 20, 'x');
  const std::string text(2 << 20, 'y');
  test::FakeService service(dir / "s.sock", "exit 0\n" + text);
  const int sock = connect_socket(dir / "s.sock");
  ASSERT_GE(sock, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_client(sock, {big}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), text.size());
  EXPECT_EQ(service.request(), "vesk/1\0"s + cwd_bytes() + "\0"s + big + "\0"s);
}

TEST(ClientConnect, NothingListeningOrPathTooLongIsMinusOne) {
  TempDir dir;
  // Three ways to fail give the same -1: no file at the path, a file that is not a socket, and a
  // 200-byte name that is over the 107 bytes a socket address holds.
  EXPECT_EQ(connect_socket(dir / "vesk.sock"), -1);
  test::write_file(dir / "plain", "");
  EXPECT_EQ(connect_socket(dir / "plain"), -1);
  EXPECT_EQ(connect_socket(dir / std::string(200, 'n')), -1);
}

// Capture into a private runtime folder.
class Capture : public ::testing::Test {
 protected:
  fs::path rt() const { return dir_.path(); }
  fs::path captured(std::size_t index) const { return capture_path(rt(), getpid(), index); }

  TempDir dir_;
};

TEST_F(Capture, StandardInputBecomesAPrivateFile) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "hi\n", 3), 3);
  close(p[1]);
  Arguments args{"-t", "-"};
  ASSERT_TRUE(capture_arguments(args, rt(), p[0]).ok());
  close(p[0]);

  const fs::path file = rt() / ("vesk-stdin-" + std::to_string(getpid()) + "-1.md");
  EXPECT_EQ(args, (Arguments{"-t", file.string()}));
  EXPECT_EQ(test::read_file(file), "hi\n");
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Capture, OnlyPipesDevicesAndSocketsAmongPathsAreCaptured) {
  TempDir files;
  test::write_file(files / "note.md", "text");
  fs::create_directory(files / "folder");
  fs::create_symlink("/dev/null", files / "link-to-device");
  // The FakeService closes its listener but leaves the socket file behind, and that file is what
  // the test needs. Without the connection below, leaving the block would wait ten seconds for a
  // client.
  const fs::path sock = files / "s.sock";
  {
    test::FakeService listening(sock, "");  // a socket file that cannot be opened
    const int c = connect_socket(sock);     // lets the service thread finish
    close(c);
  }
  // Places matter, since captures are named by them: the device is 4, the link to it 5 and the
  // socket 6. No argument is a lone -, so the -1 passed as standard input is not read.
  Arguments args{(files / "note.md").string(), (files / "folder").string(), "missing.md", "-x",
                 "/dev/null", (files / "link-to-device").string(), sock.string(), ""};
  const Arguments before = args;
  ASSERT_TRUE(capture_arguments(args, rt(), -1).ok());

  for (const std::size_t kept : {0, 1, 2, 3, 6, 7}) EXPECT_EQ(args[kept], before[kept]) << kept;
  // A device is read like a pipe: /dev/null gives an empty capture.
  EXPECT_EQ(args[4], captured(4).string());
  EXPECT_EQ(args[5], captured(5).string());
  EXPECT_EQ(test::read_file(captured(4)), "");
  EXPECT_FALSE(fs::exists(captured(6)));
}

TEST_F(Capture, ANamedPipeIsReadToItsEnd) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a named pipe for writing blocks until a reader opens it, so this must happen in
  // another thread.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    (void)!write(fd, "from a pipe\n", 12);
    close(fd);
  });
  Arguments args{fifo.string()};
  ASSERT_TRUE(capture_arguments(args, rt(), -1).ok());
  writer.join();
  EXPECT_EQ(args[0], captured(0).string());
  EXPECT_EQ(test::read_file(captured(0)), "from a pipe\n");
}

TEST_F(Capture, AtMost64MiBAreReadAndTheRestIsLeftInThePipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::thread writer([&] {
    // 64 chunks of 1 MiB reach the limit exactly, and TAIL is the first data past it. Finding TAIL
    // whole in the pipe afterwards shows that the capture did not read even one byte too many. The
    // pipe holds far less than this, hence the thread.
    const std::string chunk(1 << 20, 'a');
    for (int i = 0; i < 64; ++i) (void)!write_all(p[1], chunk);
    (void)!write_all(p[1], "TAIL");
    close(p[1]);
  });
  Arguments args{"-"};
  ASSERT_TRUE(capture_arguments(args, rt(), p[0]).ok());
  EXPECT_EQ(fs::file_size(captured(0)), CAPTURE_LIMIT);
  EXPECT_EQ(read_all(p[0]), "TAIL");
  writer.join();
  close(p[0]);
}

TEST_F(Capture, AStaleFileOrLinkOfTheSameNameIsReplacedNotFollowed) {
  TempDir elsewhere;
  test::write_file(elsewhere / "target", "keep");
  // Opening the capture's name for writing without removing the link first would overwrite the
  // target, which must still hold keep at the end.
  fs::create_symlink(elsewhere / "target", captured(0));
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "new", 3), 3);
  close(p[1]);
  Arguments args{"-"};
  ASSERT_TRUE(capture_arguments(args, rt(), p[0]).ok());
  close(p[0]);
  EXPECT_EQ(args[0], captured(0).string());
  EXPECT_FALSE(fs::is_symlink(captured(0)));
  EXPECT_EQ(test::read_file(captured(0)), "new");
  EXPECT_EQ(test::read_file(elsewhere / "target"), "keep");
}

TEST_F(Capture, AnUnreadableSourceOrUnwritableFileLeavesTheArgument) {
  Arguments unread{"-"};
  // A source that can't be read is not an error: the call succeeds and the - stays for whoever
  // gets the arguments next.
  ASSERT_TRUE(capture_arguments(unread, rt(), -1).ok());  // reading fails
  EXPECT_EQ(unread[0], "-");
  EXPECT_FALSE(fs::exists(captured(0)));

  fs::create_directory(captured(0));  // the capture file cannot be created
  Arguments unwritten{"-"};
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(capture_arguments(unwritten, rt(), null).ok());
  close(null);
  EXPECT_EQ(unwritten[0], "-");
}

// A capture that can't be written whole (the folder is full) is not passed
// on cut short: every file of the run is removed and the run fails.
TEST_F(Capture, AFailedWriteRemovesTheCapturesAndFails) {
  // Stands in for the writing step. The 2 bytes from the named pipe are under 4 and are written
  // whole; of the 16 bytes on standard input 8 are written before the error. So capture 0 is
  // complete when capture 1 fails, and both must be gone afterwards, with the arguments as they
  // were.
  const auto half_then_full = [](int fd, std::string_view bytes) -> Status {
    if (bytes.size() < 4) return write_all(fd, bytes);
    (void)write_all(fd, bytes.substr(0, bytes.size() / 2));
    return system_error(ENOSPC);
  };
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "too much to hold", 16), 16);
  close(p[1]);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    (void)!write(fd, "ok", 2);
    close(fd);
  });
  Arguments args{fifo.string(), "-"};
  const Status s = capture_arguments(args, rt(), p[0], half_then_full);
  writer.join();
  close(p[0]);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "couldn't keep stdin in " + captured(1).string() + ": No space left on device");
  EXPECT_EQ(args, (Arguments{fifo.string(), "-"}));
  EXPECT_FALSE(fs::exists(captured(0)));
  EXPECT_FALSE(fs::exists(captured(1)));
}

TEST_F(Capture, WithoutARuntimeFolderOnlyANeededCaptureFails) {
  // The folder's error is passed in as a value and matters just when something has to be captured,
  // so plain arguments succeed with it.
  const Result<fs::path> broken = Error{"no folder"};
  Arguments plain{"note.md", "-t"};
  EXPECT_TRUE(capture_arguments(plain, broken, -1).ok());
  Arguments piped{"note.md", "-"};
  const Status s = capture_arguments(piped, broken, -1);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "nowhere private to keep stdin: no folder");
  EXPECT_EQ(piped[1], "-");
}

TEST(AppPath, TheSiblingOfTheExecutableWinsElseTheBareName) {
  TempDir dir;
  // The answer follows what exists at the time of the call: the bare name first, then the full
  // path once the sibling is there. An empty file is enough.
  EXPECT_EQ(app_beside(dir / "vesk"), "vesk-app");
  test::write_file(dir / "vesk-app", "");
  EXPECT_EQ(app_beside(dir / "vesk"), (dir / "vesk-app").string());
  fs::create_directory(dir / "bin");
  fs::create_symlink(dir / "missing", dir / "bin" / "vesk-app");  // a dangling link does not count
  EXPECT_EQ(app_beside(dir / "bin" / "vesk"), "vesk-app");
  // The test program has no vesk-app beside it.
  EXPECT_EQ(app_path(), "vesk-app");
}

}  // namespace
}  // namespace vesk
