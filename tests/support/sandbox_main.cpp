// The main of every test program. Before any test runs, HOME and every XDG
// folder point into a fresh temporary folder, removed when the program ends,
// so that no test reads or writes the user's own files, whoever starts it
// (ctest, a debugger, or a developer running the program by hand).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/private_session.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

class Sandbox {
 public:
  explicit Sandbox(bool own_session) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-test.XXXXXX";
    if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot make the test sandbox");
    root_ = templ;
    for (const char* dir : {"home", "config", "data", "state", "cache", "tmp"})
      fs::create_directory(root_ / dir);
    fs::create_directory(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);

    set("HOME", root_ / "home");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_DATA_HOME", root_ / "data");
    set("XDG_STATE_HOME", root_ / "state");
    set("XDG_CACHE_HOME", root_ / "cache");
    set("XDG_RUNTIME_DIR", root_ / "run");
    set("TMPDIR", root_ / "tmp");
    set("VESK_TEST_ROOT", root_);
    for (const char* name : {"VESK_VAULT", "VESK_APP_ID", "VESK_FLOAT", "VESK_T_SPAWN", "VESK_SHOTS",
                             "VESK_SHOT_SCALE", "HYPRLAND_INSTANCE_SIGNATURE", "XDG_DATA_DIRS"})
      ::unsetenv(name);
    ::setenv("GSK_RENDERER", "cairo", 0);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    if (own_session) session_ = std::make_unique<vesk::test::PrivateSession>();
    vesk::test::reserve_environment();
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

 private:
  static void set(const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); }
  fs::path root_;
  std::unique_ptr<vesk::test::PrivateSession> session_;
};

// Window programs get a display and a bus of their own, but not when they
// only list their tests.
bool wants_own_session(int argc, char** argv) {
#ifdef VESK_TEST_PRIVATE_SESSION
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) return false;
  return true;
#else
  (void)argc;
  (void)argv;
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // A local, not a static: a forked child that calls exit() leaves the folder
  // (and the display) alone.
  Sandbox sandbox(wants_own_session(argc, argv));
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
