#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/service_socket.hpp"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

class ServiceSocket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    for (const int fd : fds_)
      if (fd >= 0) close(fd);
  }
  int service() const { return fds_[0]; }
  int client() const { return fds_[1]; }
  void close_client() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(ServiceSocket, ARequestIsReadToItsEnd) {
  const std::string request = "vesk/1\0/tmp\0a\0"s;
  ASSERT_TRUE(send_all(client(), request).ok());
  shutdown(client(), SHUT_WR);
  const auto got = read_request(service(), 1000ms, 64);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, request);
}

TEST_F(ServiceSocket, ARequestOfExactlyTheCapIsAcceptedOneMoreByteIsNot) {
  ASSERT_TRUE(send_all(client(), std::string(64, 'x')).ok());
  shutdown(client(), SHUT_WR);
  EXPECT_EQ(read_request(service(), 1000ms, 64)->size(), 64u);

  int more[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, more), 0);
  ASSERT_TRUE(send_all(more[1], std::string(65, 'x')).ok());
  shutdown(more[1], SHUT_WR);
  const auto got = read_request(more[0], 1000ms, 64);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "the request is too large");
  close(more[0]);
  close(more[1]);
}

TEST_F(ServiceSocket, ASilentClientIsDroppedAtTheDeadline) {
  const auto begin = std::chrono::steady_clock::now();
  const auto got = read_request(service(), 100ms);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "the request took too long");
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 100ms);
}

TEST_F(ServiceSocket, ADribblingClientGetsOneDeadlineOverall) {
  std::atomic<bool> stop = false;
  std::thread dribble([&] {
    while (!stop && send_all(client(), "x").ok()) std::this_thread::sleep_for(10ms);
  });
  const auto got = read_request(service(), 150ms);
  stop = true;
  dribble.join();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "the request took too long");
}

TEST_F(ServiceSocket, SendingToAClosedPeerIsAnErrorNotASignal) {
  close_client();
  EXPECT_FALSE(send_all(service(), "exit 0\n").ok());
}

TEST_F(ServiceSocket, ThePeerOfOurOwnSocketIsOurUser) { EXPECT_TRUE(peer_is_own_user(service())); }

TEST(ServicePeer, APeerOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  // An abstract address needs no folder that the other user may enter.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = "vesk-peer-test-" + std::to_string(getpid());
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 1), 0);

  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) _exit(3);
    char c;
    (void)!read(s, &c, 1);  // until the test closes its end
    _exit(0);
  }
  const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(conn, 0);
  EXPECT_FALSE(peer_is_own_user(conn));
  close(conn);
  close(listener);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vesk
