/*
 * Checks that the program comes up cleanly: the generated style sheet parses in GTK for a dark and
 * a light theme, and the built binary answers its version and help options when run as a child
 * process. The child tests go through one helper that returns exit status and captured output.
 * They set environment variables in this process first, since the child inherits them when it is
 * started.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdio>

#include "app/style/app_css.hpp"
#include "app/style/theme.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

TEST(AppCssOnDisplay, LoadsWithoutParsingErrors) {
  ASSERT_TRUE(gtk_init_check());
  for (bool light : {false, true}) {
    Theme theme = theme_from_colors(parse_colors_toml(DEFAULT_COLORS_TOML));
    theme.light = light;
    GtkCssProvider* provider = gtk_css_provider_new();
    int errors = 0;
    // The lambda captures nothing, so that + can turn it into the plain function pointer a signal
    // needs; the counter travels as user data instead.
    g_signal_connect(provider, "parsing-error",
                     G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* e, gpointer n) {
                       char* where = gtk_css_section_to_string(section);
                       ADD_FAILURE() << where << ": " << e->message;
                       g_free(where);
                       ++*static_cast<int*>(n);
                     }),
                     &errors);
    gtk_css_provider_load_from_data(provider, build_app_css(theme, 135).c_str(), -1);
    EXPECT_EQ(errors, 0);
    g_object_unref(provider);
  }
}

// Runs the command through the shell, so redirections in it work. Output is read to its end before
// pclose waits for the child, which could otherwise block on a full pipe.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  std::array<char, 512> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

TEST(AppStartup, AnswersVersionAndHelp) {
  const std::string app = (test::binary_dir() / "bin/vesk-app").string();
  test::ScopedEnv id("VESK_APP_ID", "dev.vesk.Test.Startup");
  // With stderr merged in, a single stray warning breaks the exact comparison below.
  auto [status, out] = run(app + " --version 2>&1");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "vesk 0.1.0\n");
  auto [hstatus, help] = run(app + " a.md --help 2>/dev/null");
  EXPECT_EQ(hstatus, 0);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(help.rfind("usage: vesk [options] [file\u2026]", 0), 0u);
}

TEST(AppStartup, AnEmptyOrInvalidIdFallsBackToTheBuiltInOne) {
  const std::string app = (test::binary_dir() / "bin/vesk-app").string();
  for (const char* bad : {"", "not an id", "dev..vesk"}) {
    test::ScopedEnv id("VESK_APP_ID", bad);
    auto [status, out] = run(app + " -V 2>&1");
    EXPECT_EQ(status, 0) << bad;
    EXPECT_EQ(out, "vesk 0.1.0\n") << "'" << bad << "'";  // and no criticals
  }
}

TEST(AppStartup, MalformedThemeAndConfigNeverStopStartUp) {
  // Folders of this test's own: the malformed files must not meet later tests.
  test::TempDir config, state;
  test::ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
  test::ScopedEnv state_home("XDG_STATE_HOME", state.path().string());
  test::write_file(config / "vesk/config.toml", "text_size = \xFF\n[[[\n");
  test::write_file(state / "omarchy/current/theme/colors.toml", "accent = \nmode = 5\n\xFE\n");
  test::write_file(state / "omarchy/current/theme/vesk.css", "window { color: ; }}}\n");
  const std::string app = (test::binary_dir() / "bin/vesk-app").string();
  test::ScopedEnv id("VESK_APP_ID", "dev.vesk.Test.Malformed");
  auto [status, out] = run(app + " --version 2>/dev/null");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "vesk 0.1.0\n");
}

}  // namespace
}  // namespace vesk
