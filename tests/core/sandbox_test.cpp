// The test programs give themselves a sandbox before any test runs, so that a
// developer who runs one by hand keeps their own files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(Sandbox, HomeAndEveryXdgFolderLieInTheRunsOwnFolder) {
  const char* root = std::getenv("VESK_TEST_ROOT");
  ASSERT_TRUE(root);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    ASSERT_TRUE(value) << name;
    EXPECT_TRUE(fs::path(value).parent_path() == root) << name << "=" << value;
    EXPECT_TRUE(fs::is_directory(value)) << name;
  }
  EXPECT_FALSE(std::getenv("VESK_VAULT"));
}

// Every file below `dir` with its bytes.
std::map<std::string, std::string> files_below(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir)] = read_file(e.path());
  return files;
}

// This program run again as a developer would run it: HOME is their own
// folder and no XDG variable is set. The tests that write the configuration,
// the Obsidian registry files and the runtime folder must leave it alone.
TEST(Sandbox, ARunByHandLeavesTheUsersFilesAlone) {
  TempDir user;
  write_file(user / ".config/vesk/config.toml", "text_size = 120\n");
  write_file(user / ".config/obsidian/obsidian.json", "{\"vaults\":{}}");
  fs::create_directories(user / "tmp");
  const auto before = files_below(user.path());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string home = "HOME=" + user.path().string();
    const std::string tmp = "TMPDIR=" + (user / "tmp").string();
    const char* path = std::getenv("PATH");
    const std::string path_var = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
    const char* env[] = {home.c_str(), tmp.c_str(), path_var.c_str(), "ASAN_OPTIONS=detect_leaks=0",
                         nullptr};
    const char* argv[] = {"test_core", "--gtest_filter=Config.*:VaultChoice.*:RuntimeDir.*", nullptr};
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::execve("/proc/self/exe", const_cast<char**>(argv), const_cast<char**>(env));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(files_below(user.path()), before);
  // Nothing else appeared either (the sandbox itself is gone).
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(user.path())) left.push_back(fs::relative(e.path(), user.path()));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".config", ".config/obsidian", ".config/obsidian/obsidian.json",
                                            ".config/vesk", ".config/vesk/config.toml", "tmp"}));
}

// GTK's threads read variables while a test sets them: the table of
// variables never moves, so a reader never walks a freed one.
TEST(Sandbox, VariablesChangeWithoutMovingTheirTable) {
  char** const before = environ;
  {
    test::ScopedEnv added("VESK_TEST_ADDED", "one");
    test::ScopedEnv changed("HOME", "/nowhere");
    EXPECT_STREQ(std::getenv("VESK_TEST_ADDED"), "one");
    EXPECT_STREQ(std::getenv("HOME"), "/nowhere");
    {
      test::ScopedEnv removed("VESK_TEST_ADDED", std::nullopt);
      EXPECT_EQ(std::getenv("VESK_TEST_ADDED"), nullptr);
    }
    EXPECT_STREQ(std::getenv("VESK_TEST_ADDED"), "one");
  }
  EXPECT_EQ(std::getenv("VESK_TEST_ADDED"), nullptr);
  EXPECT_NE(std::string(std::getenv("HOME")), "/nowhere");
  EXPECT_EQ(environ, before);
}

}  // namespace
}  // namespace vesk
