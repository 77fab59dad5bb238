// A screenshot step that comes before the window's first frame waits for
// that frame instead of giving up (a loaded machine draws late).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/diagnostics/script.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class ScriptShot : public test::WindowFixture {};

TEST_F(ScriptShot, AShotBeforeTheFirstFrameWaitsForIt) {
  test::TempDir shots;
  test::ScopedEnv dir("VESK_SHOTS", shots.path().string());
  bool done = false;
  testing::internal::CaptureStdout();
  start_script(window, {"shot early"}, [&] { done = true; });
  // The run starts 600 ms from now; the window is shown well after that.
  settle(1500);
  EXPECT_FALSE(fs::exists(shots / "early.png"));
  gtk_window_present(GTK_WINDOW(window->window));
  for (int i = 0; i < 500 && !done; ++i) settle(10);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done);
  EXPECT_TRUE(fs::exists(shots / "early.png")) << log;
  EXPECT_EQ(log.find("nothing drawn yet"), std::string::npos) << log;
}

}  // namespace
}  // namespace vesk
