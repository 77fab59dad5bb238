// The service's socket end with a stand-in request handler: real Unix
// sockets, the GLib main loop, no display.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <thread>

#include "app/shell/service.hpp"
#include "core/protocol.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far more than a socket's buffer holds.
const std::string BIG_TEXT(8u << 20, 'r');

// Waits at most `limit` for `fd` to become readable; a bound for a broken
// service, not a timing check.
bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

// Everything until the service closes, or "(still open)" should it not
// close within `limit`.
std::string read_to_end(int fd, std::chrono::milliseconds limit = 20s) {
  std::string out;
  char buf[1 << 16];
  while (true) {
    if (!readable_within(fd, limit)) return out + "(still open)";
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Connects and sends a whole request, half-closed.
int send_request(const fs::path& socket, const std::string& bytes) {
  const int fd = test::connect_unix(socket);
  if (fd < 0) return -1;
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  return fd;
}

double ms_since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// A real request, answered while others hang: what came back and how long it took.
struct Timed {
  std::string answer;
  double ms = 0;
};

Timed timed_request(const fs::path& socket, const std::string& bytes) {
  const auto begin = Clock::now();
  const int fd = send_request(socket, bytes);
  Timed t{read_to_end(fd), 0};
  t.ms = ms_since(begin);
  close(fd);
  return t;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// Sends `bytes`, half-closes and reads the whole answer.
std::string round_trip(const fs::path& path, const std::string& bytes) {
  return test::socket_round_trip(path, bytes).value_or("(no connection)");
}

struct Received {
  std::vector<std::string> args;
  std::string directory;
};

class Service : public ::testing::Test {
 protected:
  void SetUp() override { listen_at(dir_ / "vesk.sock"); }

  void listen_at(const fs::path& path) {
    socket_ = path;
    auto s = listen_for_requests(socket_, [this](std::vector<std::string> args, std::string dir, RequestOrigin origin) {
      received_.push_back({args, dir});
      ++depth_;
      max_depth_ = std::max(max_depth_, depth_);
      if (!args.empty() && args[0] == "--big") send_reply(origin, 0, BIG_TEXT);
      if (!args.empty() && args[0] == "--nest") {
        // A handler that runs the main loop while another request comes in.
        nesting_ = true;
        const auto until = Clock::now() + 300ms;
        while (Clock::now() < until) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
      }
      --depth_;
      if (args.empty() || args[0] != "--silent") {
        std::string text;
        for (const auto& a : args) text += "[" + a + "]";
        send_reply(origin, 0, text + "\n");
        send_reply(origin, 1, "again\n");  // dropped: answered once
      }
    });
    ASSERT_TRUE(s) << s.error();
    service_ = *s;
  }

  // Runs `client` on a thread while the main loop serves it.
  template <class F>
  auto serve(F client) {
    auto done = std::async(std::launch::async, client);
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done.get();
  }

  std::string ask(const std::string& bytes) {
    return serve([this, bytes] { return round_trip(socket_, bytes); });
  }

  test::TempDir dir_;
  fs::path socket_;
  std::shared_ptr<ServiceSocket> service_;
  std::vector<Received> received_;
  int depth_ = 0, max_depth_ = 0;
  std::atomic<bool> nesting_ = false;
};

TEST_F(Service, SocketIsPrivateAndRequestsReachTheHandler) {
  struct stat st {};
  ASSERT_EQ(stat(socket_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(ask("vesk/1\0/w\0a\0b c\0"s), "exit 0\n[a][b c]\n");
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].directory, "/w");
  // A request with no arguments is the tag and the directory.
  EXPECT_EQ(ask("vesk/1\0/\0"s), "exit 0\n\n");
}

TEST_F(Service, MalformedRequests) {
  const std::string version = std::string(VERSION_MISMATCH_REPLY);
  ASSERT_EQ(version.size(), 69u);
  EXPECT_EQ(ask("vesk/2\0/w\0a\0"s), "exit 2\nvesk: client and service versions differ; restart the service\n");
  EXPECT_EQ(ask("vesk"), version);
  EXPECT_EQ(ask(""), version);
  // No NUL after the directory: closed unanswered.
  EXPECT_EQ(ask("vesk/1\0/tmp"s), "");
  EXPECT_EQ(ask("vesk/1\0"s), "");
  EXPECT_TRUE(received_.empty());

  // The piece after the last NUL is dropped; invalid UTF-8 is replaced.
  EXPECT_EQ(ask("vesk/1\0/\xff\0a\xff\0tail"s), "exit 0\n[a\ufffd]\n");
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].directory, "/\xff");
}

TEST_F(Service, AnUnansweredRequestIsClosed) {
  EXPECT_EQ(ask("vesk/1\0/\0--silent\0"s), "");
  EXPECT_EQ(received_.size(), 1u);
}

TEST_F(Service, ASilentClientIsDroppedAndTheNextServed) {
  const auto [silent, next] = serve([this] {
    const int idle = test::connect_unix(socket_);  // sends nothing, never half-closes
    std::string answer = round_trip(socket_, "vesk/1\0/\0x\0"s);
    std::string nothing = read_all(idle);
    close(idle);
    return std::pair{nothing, answer};
  });
  EXPECT_EQ(silent, "");
  EXPECT_EQ(next, "exit 0\n[x]\n");
  EXPECT_EQ(received_.size(), 1u);
}

// A client that stops reading its reply (stopped with ctrl z) holds up no
// one, and is dropped once the reply's deadline has passed.
TEST_F(Service, AStalledReaderDelaysNoOneAndIsDropped) {
  const auto [stalled, next] = serve([this] {
    const int reader = send_request(socket_, "vesk/1\0/\0--big\0"s);
    // The reply has begun; the reader takes nothing more of it for now.
    if (!readable_within(reader, 20s)) return std::pair{std::string("(no reply begun)"), Timed{}};
    Timed real = timed_request(socket_, "vesk/1\0/\0x\0"s);
    std::this_thread::sleep_for(REPLY_WRITE_BUDGET + 500ms);
    std::string got = read_to_end(reader);
    close(reader);
    return std::pair{got, real};
  });
  EXPECT_EQ(next.answer, "exit 0\n[x]\n");
  std::printf("[ latency ] a request beside a stalled reader: %.1f ms\n", next.ms);
  // Cut short: the reply's head, never its end.
  ASSERT_GT(stalled.size(), 0u);
  EXPECT_EQ(stalled.rfind("exit 0\nrrr", 0), 0u);
  EXPECT_LT(stalled.size(), BIG_TEXT.size());
  EXPECT_EQ(stalled.find("(still open)"), std::string::npos);
}

TEST_F(Service, AReaderThatKeepsUpGetsAReplyFarLargerThanTheSocketHolds) {
  EXPECT_EQ(ask("vesk/1\0/\0--big\0"s), "exit 0\n" + BIG_TEXT);
}

// Idle connections are each read as their bytes come; a real request is
// answered while they wait out their deadlines, and they are closed then.
TEST_F(Service, TwentyIdleClientsDelayNoRealRequest) {
  const auto [real, idle_answers] = serve([this] {
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
      const int fd = test::connect_unix(socket_);
      // Some send half a request and never finish it.
      if (i % 4 == 0) (void)!send(fd, "vesk/1\0/w\0ha", 13, MSG_NOSIGNAL);
      idle.push_back(fd);
    }
    std::this_thread::sleep_for(50ms);  // the service has taken them all in
    Timed t = timed_request(socket_, "vesk/1\0/\0real\0"s);
    std::vector<std::string> answers;
    for (const int fd : idle) {
      answers.push_back(read_to_end(fd));
      close(fd);
    }
    return std::pair{t, answers};
  });
  EXPECT_EQ(real.answer, "exit 0\n[real]\n");
  std::printf("[ latency ] a request beside twenty idle clients: %.1f ms\n", real.ms);
  ASSERT_EQ(idle_answers.size(), 20u);
  for (const auto& a : idle_answers) EXPECT_EQ(a, "");  // closed unanswered at their deadline
  ASSERT_EQ(received_.size(), 1u);
}

TEST_F(Service, ADribblingClientGetsOneDeadlineOverall) {
  const auto [dribbled, next] = serve([this] {
    const int fd = test::connect_unix(socket_);
    std::atomic<bool> stop = false;
    std::thread dribble([&] {
      while (!stop && send(fd, "v", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(10ms);
    });
    Timed t = timed_request(socket_, "vesk/1\0/\0y\0"s);
    std::string got = read_to_end(fd);
    stop = true;
    dribble.join();
    close(fd);
    return std::pair{got, t};
  });
  EXPECT_EQ(dribbled, "");
  EXPECT_EQ(next.answer, "exit 0\n[y]\n");
  EXPECT_EQ(received_.size(), 1u);
}

// A request that comes in while another's handler runs the main loop waits
// for that handler to end.
TEST_F(Service, RequestsRunOneAtATimeInTheOrderTheyCameIn) {
  const auto answers = serve([this] {
    const int first = send_request(socket_, "vesk/1\0/\0--nest\0"s);
    for (int waited = 0; !nesting_ && waited < 20000; ++waited) std::this_thread::sleep_for(1ms);
    const int second = send_request(socket_, "vesk/1\0/\0second\0"s);
    std::pair out{read_to_end(first), read_to_end(second)};
    close(first);
    close(second);
    return out;
  });
  EXPECT_EQ(answers.first, "exit 0\n[--nest]\n");
  EXPECT_EQ(answers.second, "exit 0\n[second]\n");
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].args, std::vector<std::string>{"second"});
  EXPECT_EQ(max_depth_, 1);
}

// Clients that come while the service is busy wait in the listen backlog,
// and one wake-up of the main loop takes every one of them in: many clients
// at once delay a real request by no more than reading them.
TEST_F(Service, EveryWaitingConnectionIsTakenInAtOneWakeUp) {
  constexpr int clients = 100;  // far beyond a backlog of 10
  std::vector<int> fds;
  for (int i = 0; i < clients; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    // A full backlog would refuse (EAGAIN) rather than wait.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << i << ": " << std::strerror(errno);
    const std::string request = "vesk/1\0/\0n"s + std::to_string(i) + "\0"s;
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    shutdown(fd, SHUT_WR);
    fds.push_back(fd);
  }
  // One wake-up, with no other source of this priority waiting.
  while (g_main_context_pending(nullptr) && received_.empty()) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(received_.size(), static_cast<std::size_t>(clients));
  const auto answers = serve([&] {
    std::vector<std::string> out;
    for (const int fd : fds) out.push_back(read_to_end(fd));
    return out;
  });
  for (int i = 0; i < clients; ++i) EXPECT_EQ(answers[i], "exit 0\n[n" + std::to_string(i) + "]\n") << i;
  for (const int fd : fds) close(fd);
}

// 128 clients at once each pouring in a large request: a real request that
// comes after them is taken in at once, not after they have queued in the
// backlog one turn of the main loop each.
TEST_F(Service, ManyHeavyClientsDelayARealRequestOnlyByReadingThem) {
  const auto real = serve([this] {
    std::vector<std::thread> heavy;
    std::atomic<int> connected = 0;
    for (int i = 0; i < 128; ++i) {
      heavy.emplace_back([this, &connected] {
        const int fd = test::connect_unix(socket_);
        ++connected;
        const std::string bytes = "vesk/1\0/\0"s + std::string(2u << 20, 'h');
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);  // never ended: dropped at its deadline
        char c;
        (void)!recv(fd, &c, 1, 0);
        close(fd);
      });
    }
    while (connected < 128) std::this_thread::sleep_for(1ms);
    Timed t = timed_request(socket_, "vesk/1\0/\0real\0"s);
    for (auto& h : heavy) h.join();
    return t;
  });
  EXPECT_EQ(real.answer, "exit 0\n[real]\n");
  std::printf("[ latency ] a request after 128 clients pouring in 2 MiB each: %.1f ms\n", real.ms);
  ASSERT_EQ(received_.size(), 1u);
}

TEST_F(Service, AnOversizedRequestIsClosedUnanswered) {
  std::string big = "vesk/1\0/\0"s + std::string(MAX_REQUEST_BYTES, 'a') + "\0"s;
  EXPECT_EQ(ask(big), "");
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(ask("vesk/1\0/\0ok\0"s), "exit 0\n[ok]\n");
}

// The socket's mode keeps other users out; should it be opened up anyway,
// the peer's uid still is.
TEST_F(Service, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  char templ[] = "/tmp/vesk-peer.XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const fs::path open_dir = templ;
  chmod(templ, 0755);
  service_ = {};
  listen_at(open_dir / "vesk.sock");
  chmod(socket_.c_str(), 0666);

  const std::string request = "vesk/1\0/\0x\0"s;
  const std::string path = socket_.string();
  const int status = serve([&] {
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      const int fd = test::connect_unix(path);
      if (fd < 0) _exit(4);
      (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      char c;
      // Closed without a byte (reset, as the request was never read).
      _exit(recv(fd, &c, 1, 0) > 0 ? 5 : 0);
    }
    int ws = 0;
    waitpid(child, &ws, 0);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(received_.empty());
  service_ = {};
  fs::remove_all(open_dir);
}

TEST_F(Service, AnotherServiceKeepsItsSocketAndAStaleOneIsReplaced) {
  auto second = listen_for_requests(socket_, [](auto, auto, auto) {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another service already answers on " + socket_.string());
  EXPECT_EQ(ask("vesk/1\0/\0still\0"s), "exit 0\n[still]\n");

  // A socket file nobody listens on any more.
  const fs::path stale = dir_ / "stale.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  service_ = {};
  listen_at(stale);
  EXPECT_EQ(ask("vesk/1\0/\0fresh\0"s), "exit 0\n[fresh]\n");
}

// A path longer than a socket address holds would be cut short, and the
// service would listen somewhere no client looks.
TEST_F(Service, ASocketPathTooLongForAnAddressIsRefused) {
  const fs::path deep = dir_ / std::string(120, 'd');
  fs::create_directories(deep);
  const fs::path path = deep / "vesk.sock";
  ASSERT_GT(path.native().size(), 107u);
  auto refused = listen_for_requests(path, [](auto, auto, auto) {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cannot listen on " + path.string() + ": the path is " +
                                 std::to_string(path.native().size()) +
                                 " bytes, more than a socket address holds (107)");
  // Nothing bound under a shortened name: only the fixture's socket and the folder.
  std::set<fs::path> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir_.path())) entries.insert(e.path());
  EXPECT_EQ(entries, (std::set<fs::path>{socket_, deep}));

  // 107 bytes still fit.
  const fs::path fits = dir_ / std::string(107 - dir_.path().native().size() - 1, 's');
  ASSERT_EQ(fits.native().size(), 107u);
  service_ = {};
  listen_at(fits);
  EXPECT_EQ(ask("vesk/1\0/\0fits\0"s), "exit 0\n[fits]\n");
}

TEST(SampleNote, HasItsTwentySevenLines) {
  EXPECT_EQ(SAMPLE_NOTE.size(), 422u);
  EXPECT_EQ(std::count(SAMPLE_NOTE.begin(), SAMPLE_NOTE.end(), '\n'), 27);
  EXPECT_TRUE(SAMPLE_NOTE.ends_with("#@~`'\"\n"));
}

}  // namespace
}  // namespace vesk
