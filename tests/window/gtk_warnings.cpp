// Window tests fail on any warning or critical that GTK, GDK, GLib or the
// program logs while they run: such a message means something was drawn or
// laid out wrongly, even when the test's own checks pass.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

GLogWriterOutput fail_on_warnings(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    std::string domain = "?", message;
    for (gsize i = 0; i < n_fields; ++i) {
      const std::string key = fields[i].key;
      const auto* value = static_cast<const char*>(fields[i].value);
      if (!value) continue;
      if (key == "GLIB_DOMAIN") domain = value;
      if (key == "MESSAGE") message = value;
    }
    ADD_FAILURE() << domain << (level & G_LOG_LEVEL_WARNING ? "-WARNING: " : "-CRITICAL: ") << message;
  }
  return g_log_writer_default(level, fields, n_fields, nullptr);
}

struct FailOnWarnings : ::testing::Environment {
  void SetUp() override { g_log_set_writer_func(fail_on_warnings, nullptr, nullptr); }
};

[[maybe_unused]] const auto* const installed = ::testing::AddGlobalTestEnvironment(new FailOnWarnings);

}  // namespace
