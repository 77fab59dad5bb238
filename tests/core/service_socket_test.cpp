/*
 * Exercises the service's socket functions over a connected pair within one process. Reading and
 * sending are done in steps: read_available appends to the caller's string and reports whether
 * more may come, the request is complete, or it failed, while send_available returns how much the
 * socket took. The end of a request is the client's shutdown of its sending side, not a byte in
 * the stream. The last tests check the user behind a connection, one of them with a real second
 * process.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "core/service_socket.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;

class ServiceSocket : public ::testing::Test {
 protected:
  // The pair is made without SOCK_NONBLOCK, so any call that must not wait has to see to that
  // itself.
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    for (const int fd : fds_)
      if (fd >= 0) close(fd);
  }
  int service() const { return fds_[0]; }
  int client() const { return fds_[1]; }
  // The -1 keeps TearDown from closing the same number twice, when it could already belong to
  // another descriptor.
  void close_client() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(ServiceSocket, ARequestIsReadAsItComesToItsEnd) {
  std::string bytes;
  // Nothing sent yet: no waiting, nothing read.
  EXPECT_EQ(read_available(service(), bytes, 64), ReadProgress::more);
  EXPECT_EQ(bytes, "");
  ASSERT_TRUE(send_all(client(), "vesk/1\0/tm"s).ok());
  // The request breaks off inside the directory name; the same string must be passed again so that
  // the next call can append the rest.
  EXPECT_EQ(read_available(service(), bytes, 64), ReadProgress::more);
  ASSERT_TRUE(send_all(client(), "p\0a\0"s).ok());
  shutdown(client(), SHUT_WR);
  EXPECT_EQ(read_available(service(), bytes, 64), ReadProgress::complete);
  EXPECT_EQ(bytes, "vesk/1\0/tmp\0a\0"s);
}

TEST_F(ServiceSocket, ARequestOfExactlyTheCapIsAcceptedOneMoreByteIsNot) {
  ASSERT_TRUE(send_all(client(), std::string(64, 'x')).ok());
  shutdown(client(), SHUT_WR);
  std::string bytes;
  EXPECT_EQ(read_available(service(), bytes, 64), ReadProgress::complete);
  EXPECT_EQ(bytes.size(), 64u);

  int more[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, more), 0);
  // The sending side stays open, so the failure comes from the 65th byte alone and not from the
  // end of the stream.
  ASSERT_TRUE(send_all(more[1], std::string(65, 'x')).ok());  // no end of stream yet
  bytes.clear();
  EXPECT_EQ(read_available(more[0], bytes, 64), ReadProgress::failed);
  close(more[0]);
  close(more[1]);
}

// A client pouring in a large request is read a share at a time, so that
// one turn of the service's loop also gets to everyone else.
TEST_F(ServiceSocket, EachCallReadsAtMostItsShare) {
  ASSERT_TRUE(send_all(client(), std::string(100, 'x')).ok());
  shutdown(client(), SHUT_WR);
  std::string bytes;
  // Three shares of 30 make 90 bytes. The fourth call reads the last 10 and still has room in its
  // share to meet the end of the stream, hence complete.
  EXPECT_EQ(read_available(service(), bytes, 1000, 30), ReadProgress::more);
  EXPECT_EQ(bytes.size(), 30u);
  EXPECT_EQ(read_available(service(), bytes, 1000, 30), ReadProgress::more);
  EXPECT_EQ(read_available(service(), bytes, 1000, 30), ReadProgress::more);
  EXPECT_EQ(bytes.size(), 90u);
  EXPECT_EQ(read_available(service(), bytes, 1000, 30), ReadProgress::complete);
  EXPECT_EQ(bytes, std::string(100, 'x'));
}

TEST_F(ServiceSocket, AReadErrorFails) {
  std::string bytes;
  EXPECT_EQ(read_available(-1, bytes), ReadProgress::failed);
}

TEST_F(ServiceSocket, SendingTakesWhatTheSocketHoldsAndNeverWaits) {
  const std::string big(8u << 20, 'r');  // far beyond a socket's buffer
  const auto sent = send_available(service(), big);
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_GT(*sent, 0u);
  EXPECT_LT(*sent, big.size());
  // Full: nothing more goes until the client reads.
  EXPECT_EQ(*send_available(service(), big), 0u);
  // With the peer gone, a full buffer must no longer be reported as 0 bytes taken, or a caller
  // would keep trying for ever.
  close_client();
  EXPECT_FALSE(send_available(service(), big).ok());
}

TEST_F(ServiceSocket, SendingToAClosedPeerIsAnErrorNotASignal) {
  // Writing to a closed stream socket raises SIGPIPE by default, which would end the whole test
  // program here.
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
  // On Linux a leading NUL in sun_path marks an abstract name. The length must count that byte and
  // the name only, because trailing zeros would become part of the address.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  // Listening before the fork lets the child connect at once, even if the parent has not reached
  // accept4 yet.
  ASSERT_EQ(listen(listener, 1), 0);

  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first; after setuid the process no longer has the right to do it.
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
  // Closing this end releases the child from its read, so it must come before waitpid or both
  // would wait on each other.
  close(conn);
  close(listener);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vesk
