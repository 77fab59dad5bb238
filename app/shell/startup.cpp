#include "app/shell/startup.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/gobj.hpp"
#include "app/shell/bench_args.hpp"
#include "app/shell/command.hpp"
#include "app/shell/end_signals.hpp"
#include "app/shell/theme_watch.hpp"
#include "app/style/app_css.hpp"
#include "app/style/fontconfig_rule.hpp"
#include "app/style/theme.hpp"
#include "core/config.hpp"
#include "core/desktop.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

Ref<GtkCssProvider> css_provider_with(const std::string& css) {
  auto provider = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1);
  return provider;
}

void watch_theme(const std::shared_ptr<AppState>& state) {
  const auto dir = Ref<GFile>::adopt(g_file_new_for_path(omarchy_current_dir().c_str()));
  auto monitor = Ref<GFileMonitor>::adopt(
      g_file_monitor_directory(dir.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  if (!monitor) return;
  g_file_monitor_set_rate_limit(monitor.get(), 50);
  std::weak_ptr<AppState> weak = state;
  connect_signal<void, GFileMonitor*, GFile*, GFile*, GFileMonitorEvent>(
      monitor.get(), "changed", [weak](GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event) {
        auto app = weak.lock();
        if (!app) return;
        auto base = [](GFile* f) { return f ? take_chars(g_file_get_basename(f)) : std::string(); };
        if (is_theme_switch(event, base(file), base(other))) on_theme_changed(*app);
      });
  state->theme_monitor = std::move(monitor);
}

void add_zoom_action(GApplication* application, const std::shared_ptr<AppState>& state) {
  const auto zoom = Ref<GSimpleAction>::adopt(g_simple_action_new("zoom", G_VARIANT_TYPE_INT32));
  std::weak_ptr<AppState> weak = state;
  connect_signal<void, GSimpleAction*, GVariant*>(zoom.get(), "activate", [weak](GSimpleAction*, GVariant* p) {
    auto app = weak.lock();
    if (!app || !p || !g_variant_is_of_type(p, G_VARIANT_TYPE_INT32)) return;
    on_text_size(*app, g_variant_get_int32(p));
  });
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(zoom.get()));
}

void on_startup(GApplication* application, AppStateSlot& slot) {
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  auto state = std::make_shared<AppState>();
  state->theme = load_theme();
  state->text_size = load_config().text_size;
  state->css_provider = css_provider_with(build_app_css(state->theme, state->text_size));
  state->theme_css_provider = css_provider_with(read_theme_css());
  if (GdkDisplay* display = gdk_display_get_default()) {
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(state->css_provider.get()),
                                               CSS_PRIORITY_APP);
    gtk_style_context_add_provider_for_display(
        display, GTK_STYLE_PROVIDER(state->theme_css_provider.get()), CSS_PRIORITY_THEME);
  }
  watch_theme(state);
  add_zoom_action(application, state);
  end_on_signals(state);
  slot.state = std::move(state);
}

// The end of the process, once the application has stopped: nothing is
// taken down piece by piece. What the user saved is on disk already; a long
// note's buffers (GTK frees their tags one at a time), a load still going in
// and the threads preparing and colouring it go with the process.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

std::string application_id(const char* value) {
  // GTK refuses an invalid id with criticals and no application at all.
  if (value && g_application_id_is_valid(value)) return value;
  return std::string(APP_ID);
}

GApplicationFlags application_flags(const std::vector<std::string>& args) {
  const bool script = std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--script") != args.end();
  return script ? GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE)
                : G_APPLICATION_HANDLES_COMMAND_LINE;
}

int app_main(int argc, char** argv) {
  const std::int64_t tmain = g_get_monotonic_time();
  setenv("GSK_RENDERER", "gl", 0);  // a set value, even empty, is kept
  load_fontconfig_rules();

  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(lossy_utf8(argv[i]));
  add_bench_timing(args, std::getenv("VESK_T_SPAWN"), tmain);

  const std::string app_id = application_id(std::getenv("VESK_APP_ID"));
  auto app = Ref<GtkApplication>::adopt(gtk_application_new(app_id.c_str(), application_flags(args)));

  auto slot = std::make_shared<AppStateSlot>();
  connect_signal<void, GApplication*>(
      app.get(), "startup", [slot](GApplication* a) { on_startup(a, *slot); }, G_CONNECT_AFTER);
  // GApplication would otherwise run what is left in the main loop before it
  // returns: buffers emptied a slice at a time, the pieces of a load.
  connect_signal<void, GApplication*>(
      app.get(), "shutdown", [](GApplication* a) { g_application_quit(a); }, G_CONNECT_AFTER);
  connect_signal<int, GApplication*, GApplicationCommandLine*>(
      app.get(), "command-line",
      [slot](GApplication* a, GApplicationCommandLine* cl) { return on_command_line(a, cl, slot); });

  std::vector<char*> c_args;
  for (auto& a : args) c_args.push_back(a.data());
  c_args.push_back(nullptr);
  end_process(g_application_run(G_APPLICATION(app.get()), static_cast<int>(args.size()), c_args.data()));
}

}  // namespace vesk
