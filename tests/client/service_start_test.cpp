/*
 * Launches a small shell script through start_service and checks what the started process sees:
 * arguments, session, working folder and descriptors. The fixture writes the script, which saves
 * these facts to a file; record() waits for that file and reads it back. Only the first test has a
 * listener on the socket. The others expect -1, and several still call record(), since the script
 * runs on after the client has given up.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "client/client_support.hpp"
#include "client/service_client.hpp"
#include "client/service_start.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using test::TempDir;
namespace fs = std::filesystem;

// A descriptor the test process leaks on purpose: the service must not get it.
constexpr int LEAKED_FD = 57;

// A stand-in for `vesk-app --service`: records how it was started, says
// something on standard error, and (when asked) never listens.
class ServiceStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(rt());
    fs::permissions(rt(), fs::perms::owner_all);
    // Inside $(...), $$ is still the script's own pid, so fd1 is its real output and not the
    // substitution's pipe. The greeting is written before the record, and mv makes the record
    // appear whole: whoever sees it finds all eight lines and a log already written.
    test::write_script(dir_ / "vesk-app",
                 "r=" + (dir_ / "record").string() + "\n"
                 "fd0=$(readlink /proc/$$/fd/0); fd1=$(readlink /proc/$$/fd/1); "
                 "fd2=$(readlink /proc/$$/fd/2)\n"
                 "leaked=no; [ -e /proc/$$/fd/" + std::to_string(LEAKED_FD) + " ] && leaked=yes\n"
                 "read -r stat < /proc/$$/stat\n"
                 "echo 'service says hello' >&2\n"
                 "printf '%s\\n' \"$*\" \"$$\" \"$stat\" \"$(pwd)\" \"$fd0\" \"$fd1\" \"$fd2\" "
                 "\"$leaked\" > $r.tmp\n"
                 "mv $r.tmp $r\n");
    // dup2 leaves close-on-exec off on the copy, so descriptor 57 would outlive an exec unless
    // start_service sees to it.
    const int p = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_EQ(dup2(p, LEAKED_FD), LEAKED_FD);
    close(p);
  }
  void TearDown() override { close(LEAKED_FD); }

  fs::path rt() const { return dir_ / "run"; }
  std::string app() const { return (dir_ / "vesk-app").string(); }

  struct Record {
    std::string args, pid, stat, cwd, fd0, fd1, fd2, leaked;
  };
  Record record() {
    EXPECT_TRUE(test::wait_for_file(dir_ / "record"));
    std::istringstream in(test::read_file(dir_ / "record"));
    Record r;
    // Same order as the script's printf; whole lines, because stat holds spaces.
    for (std::string* field : {&r.args, &r.pid, &r.stat, &r.cwd, &r.fd0, &r.fd1, &r.fd2, &r.leaked})
      std::getline(in, *field);
    return r;
  }

  TempDir dir_;
};

// Field 6 of /proc/<pid>/stat: the session.
std::string session_of(const std::string& stat) {
  // The sixth word is what remains in field: "41 (vesk-app) S 1 41 41" gives "41". This needs a
  // command name without spaces.
  std::istringstream in(stat);
  std::string field;
  for (int i = 0; i < 6; ++i) in >> field;
  return field;
}

TEST_F(ServiceStart, StartsDetachedThenConnectsOnceTheSocketAccepts) {
  // The socket appears only after the service has started, so the client polls.
  test::FakeService service(rt() / "vesk.sock", "exit 0\nopened\n", dir_ / "record");
  const int sock = start_service(app(), rt());
  ASSERT_GE(sock, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_client(sock, {"Meeting"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "opened\n");
  // Each part ends in a NUL; the s suffix keeps those bytes, where a plain literal would stop at
  // the first.
  EXPECT_EQ(service.request(), "vesk/1\0"s + fs::current_path().string() + "\0Meeting\0"s);

  const Record r = record();
  EXPECT_EQ(r.args, "--service");
  EXPECT_EQ(session_of(r.stat), r.pid) << "its own session";
  EXPECT_EQ(r.cwd, std::getenv("HOME"));
  EXPECT_EQ(r.fd0, "/dev/null");
  EXPECT_EQ(r.fd1, "/dev/null");
  EXPECT_EQ(r.fd2, (rt() / "vesk-service.log").string());
  EXPECT_EQ(r.leaked, "no");

  EXPECT_EQ(test::read_file(rt() / "vesk-service.log"), "service says hello\n");
  struct stat st {};
  ASSERT_EQ(stat((rt() / "vesk-service.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ServiceStart, TheLogIsAppendedTo) {
  test::write_file(rt() / "vesk-service.log", "earlier\n");
  EXPECT_EQ(start_service(app(), rt(), std::chrono::milliseconds(1)), -1);
  // Waits for the script to finish writing; the log could otherwise be read too early.
  record();
  EXPECT_EQ(test::read_file(rt() / "vesk-service.log"), "earlier\nservice says hello\n");
}

TEST_F(ServiceStart, WithoutALogStandardErrorGoesToDevNull) {
  // A folder of that name makes opening the log for writing fail.
  fs::create_directory(rt() / "vesk-service.log");
  EXPECT_EQ(start_service(app(), rt(), std::chrono::milliseconds(1)), -1);
  EXPECT_EQ(record().fd2, "/dev/null");
}

TEST_F(ServiceStart, AClientWithoutStandardInputStillLogs) {
  // The log is then opened as descriptor 0, where the service's stdin goes.
  const int saved = dup(0);
  // The next descriptor opened becomes 0. Putting /dev/null there before the log is copied to 2
  // would lose the log.
  close(0);
  const int sock = start_service(app(), rt(), std::chrono::milliseconds(1));
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(sock, -1);
  const Record r = record();
  EXPECT_EQ(r.fd0, "/dev/null");
  EXPECT_EQ(r.fd2, (rt() / "vesk-service.log").string());
}

TEST_F(ServiceStart, GivesUpWhenTheSocketNeverAccepts) {
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(start_service(app(), rt(), std::chrono::milliseconds(100)), -1);
  // A lower bound only, so a slow machine doesn't fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(100));
  record();  // it was started all the same
}

TEST_F(ServiceStart, AProgramThatCannotRunIsNoServiceWithoutWaiting) {
  fs::permissions(dir_ / "vesk-app", fs::perms::owner_read | fs::perms::owner_write);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(start_service(app(), rt()), -1);
  EXPECT_EQ(start_service((dir_ / "missing").string(), rt()), -1);
  // Both failed starts together must take less than one full timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, SERVICE_START_TIMEOUT);
}

TEST_F(ServiceStart, AMissingHomeFolderFailsTheStart) {
  test::ScopedEnv home("HOME", (dir_ / "nowhere").string());
  EXPECT_EQ(start_service(app(), rt()), -1);
}

TEST_F(ServiceStart, ABareNameIsSearchedOnPath) {
  // The system folders stay on PATH because the script itself runs readlink and mv.
  test::ScopedEnv path("PATH", dir_.path().string() + ":/usr/bin:/bin");
  EXPECT_EQ(start_service("vesk-app", rt(), std::chrono::milliseconds(1)), -1);
  EXPECT_EQ(record().args, "--service");
}

}  // namespace
}  // namespace vesk
