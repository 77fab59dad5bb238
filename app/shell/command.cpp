/*
 * Turns a request's arguments into windows, saved tasks or plain answers. on_command_line converts
 * a GLib command line to strings and an origin, then passes them to handle_command, which scans
 * them and tries the outcomes in a fixed order. File arguments are first resolved to a target, a
 * switcher query or a failure, and then opened one by one. Answers go out through `reply`, except
 * that a bench window keeps a copy of the origin and answers after its first frame.
 */
#include "app/shell/command.hpp"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <variant>

#include "app/diagnostics/check.hpp"
#include "app/diagnostics/script.hpp"
#include "app/shell/bench.hpp"
#include "app/shell/quit.hpp"
#include "app/shell/service.hpp"
#include "app/vault/add_task.hpp"
#include "app/vault/templates.hpp"
#include "app/window/build_window.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/settings/settings_page.hpp"
#include "app/window/switcher/switcher.hpp"
#include "core/arguments.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// A file argument to show: a path with an optional line, or switcher text.
struct OpenTarget {
  fs::path path;
  std::optional<std::uint64_t> line;
};
using FileStep = std::variant<OpenTarget, ResolvedArgument::Query, ResolvedArgument::Unplaced>;

FileStep resolve_file(const fs::path& directory, const std::string& arg, std::optional<std::uint64_t> line,
                      const ArgumentContext& context) {
  ResolvedArgument r = resolve_argument(directory, arg, context);
  if (!r.found()) {
    // "file:N" names an existing file; its line wins over +N.
    if (auto suffix = resolve_line_suffix(directory, arg, context)) return OpenTarget{suffix->path, suffix->line};
  }
  if (const auto* found = std::get_if<ResolvedArgument::Found>(&r.value)) return OpenTarget{found->path, line};
  if (const auto* fresh = std::get_if<ResolvedArgument::New>(&r.value)) return OpenTarget{fresh->path, line};
  if (const auto* query = std::get_if<ResolvedArgument::Query>(&r.value)) return *query;
  return ResolvedArgument::Unplaced{};
}

JumpTarget jump_for(std::optional<std::uint64_t> line) {
  if (line) return JumpTarget{JumpTarget::Line{*line}};
  return JumpTarget{};
}

// ERANGE means only that the path is longer than the buffer, so the directory still exists. Any
// other failure, such as ENOENT after a deletion, counts as no directory.
bool working_directory_exists() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr || errno == ERANGE;
}

// Hands the status back so that a caller can answer and return in one statement. The status is
// returned even when the origin was answered before and this text is dropped.
int reply(const RequestOrigin& origin, int status, std::string_view text) {
  send_reply(origin, status, text);
  return status;
}

// A window without a document that shows the note switcher, with `text`
// typed into it.
void open_switcher_window(GApplication* application, AppState& app, const std::string& text) {
  auto w = build_window(GTK_APPLICATION(application), app);
  gtk_window_present(GTK_WINDOW(w->window));
  open_switcher(*w, SwitcherMode::Notes);
  if (!text.empty()) {
    gtk_editable_set_text(GTK_EDITABLE(w->switcher_entry), text.c_str());
    // -1 puts the cursor after the last character, so further typing extends the query.
    gtk_editable_set_position(GTK_EDITABLE(w->switcher_entry), -1);
  }
}

// Shows the target in the window that already has it, or else in a new one. A bench request skips
// the search, because it measures a new window being built.
void open_target(GApplication* application, AppState& app, const OpenTarget& target,
                 const CommandOptions& options, const RequestOrigin& origin) {
  if (!options.bench()) {
    if (auto open = find_open_window(app, target.path)) {
      gtk_window_present(GTK_WINDOW(open->window));
      // A line or an edit is found in the note's blocks: all of a long note first.
      when_loaded(*open, [line = target.line, edit = options.edit](WindowState& x) {
        // A window being edited is only brought forward: both steps check `x.edit`, so a request
        // doesn't move the user out of a live edit.
        if (line && !x.edit) jump_to_target(x, jump_for(line));
        if (edit && !x.edit) edit_from_request(x, line);
      });
      return;
    }
  }
  // The two times enclose building the window and opening the document; presenting it comes after
  // both.
  const std::int64_t t_open = g_get_monotonic_time();
  auto w = build_window(GTK_APPLICATION(application), app);
  // When leaving is not confirmed, the window is still presented below, without this document.
  if (confirm_leave(*w)) open_document(*w, target.path, jump_for(target.line));
  if (options.edit) when_loaded(*w, [line = target.line](WindowState& x) { edit_from_request(x, line); });
  const std::int64_t t_filled = g_get_monotonic_time();
  if (options.bench()) {
    gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);
    // bench() is true only when `t0` is set, so the dereference holds. Without a `--tmain=`, the
    // start of main counts as `t0`.
    auto probe = std::make_shared<BenchProbe>(BenchProbe{origin, *options.t0, options.tmain.value_or(*options.t0)});
    // Must come before the window is presented: presenting realizes it, and the watch starts from
    // "realize".
    watch_first_frame(GTK_WINDOW(w->window), probe, t_open, t_filled);
  }
  gtk_window_present(GTK_WINDOW(w->window));
}

// Opens the first file argument in a new window and starts the steps on it. The caller has checked
// that `script_steps` is set. An absolute steps path replaces `directory` when the two are joined.
int run_script(GApplication* application, AppState& app, const CommandOptions& options,
               const fs::path& directory, const RequestOrigin& origin) {
  const std::optional<std::string> steps = read_utf8_file(directory / *options.script_steps);
  // Points into `file` below, which therefore has to live as long as this is used.
  const ResolvedArgument::Found* found = nullptr;
  ResolvedArgument file;
  if (!options.files.empty()) {
    file = resolve_argument(directory, options.files[0]);
    found = file.found();
  }
  if (!steps || !found)
    return reply(origin, 2, "vesk: --script STEPS FILE needs a readable steps file and an existing FILE\n");
  auto w = build_window(GTK_APPLICATION(application), app);
  if (confirm_leave(*w)) open_document(*w, found->path, JumpTarget{});
  gtk_window_present(GTK_WINDOW(w->window));
  // The run outlives the reply; its end quits and lets go.
  g_application_hold(application);
  // A GWeakRef must stay at one address, so it lives on the heap and copies of the callback share
  // it. The deleter clears it before freeing, as GLib requires.
  std::shared_ptr<GWeakRef> weak(g_new0(GWeakRef, 1), [](GWeakRef* r) {
    g_weak_ref_clear(r);
    g_free(r);
  });
  g_weak_ref_init(weak.get(), application);
  start_script(w, script_steps(*steps), [weak] {
    // Gives a strong reference, or null when the application is gone. The release matches the hold
    // taken above, and the unref matches this reference.
    if (auto* a = static_cast<GApplication*>(g_weak_ref_get(weak.get()))) {
      g_application_quit(a);
      g_application_release(a);
      g_object_unref(a);
    }
  });
  // Sent once the script has been started, so status 0 says nothing about how its steps went.
  return reply(origin, 0, "");
}

// Handles each argument on its own: one that can't be placed doesn't keep the others from opening.
// With one good and one unplaced file, the good one opens and the request still ends with status
// 1.
int open_files(GApplication* application, AppState& app, const CommandOptions& options,
               const fs::path& directory, const RequestOrigin& origin) {
  const ArgumentContext context = argument_context();
  bool probed = false;
  std::string unplaced;
  for (const auto& arg : options.files) {
    FileStep step = resolve_file(directory, arg, options.line, context);
    if (const auto* query = std::get_if<ResolvedArgument::Query>(&step)) {
      open_switcher_window(application, app, query->text);
    } else if (const auto* target = std::get_if<OpenTarget>(&step)) {
      open_target(application, app, *target, options, origin);
      probed = true;
    } else {
      unplaced += "vesk: " + arg + ": " + std::string(GONE_DIRECTORY) + "\n";
    }
  }
  // Comes before the bench case. The channel takes one answer, so a bench window opened above can
  // then no longer deliver its report.
  if (!unplaced.empty()) return reply(origin, 1, unplaced);
  // Only a target window gets a probe. A bench request that led to the switcher alone has nothing
  // to answer later and is answered below.
  if (options.bench() && probed) return 0;  // the bench report answers
  return reply(origin, 0, "");
}

}  // namespace

std::shared_ptr<WindowState> find_open_window(const AppState& app, const fs::path& path) {
  // Resolved at most once, and only when a window's path differs as written. If it fails, as for a
  // file that doesn't exist yet, only the literal comparison counts.
  std::optional<fs::path> canonical;
  bool canonical_tried = false;
  for (const auto& w : app.windows) {
    if (!w->doc.path) continue;
    if (*w->doc.path == path) return w;
    if (!canonical_tried) {
      canonical_tried = true;
      std::error_code ec;
      fs::path c = fs::canonical(path, ec);
      if (!ec) canonical = std::move(c);
    }
    if (!canonical) continue;
    std::error_code ec;
    const fs::path other = fs::canonical(*w->doc.path, ec);
    // Both comparisons are made for one window before the next, so an earlier window that matches
    // through a symlink wins over a later one with the identical path.
    if (!ec && other == *canonical) return w;
  }
  return nullptr;
}

int handle_command(GApplication* application, AppState& app, const std::vector<std::string>& args,
                   std::string_view directory, const RequestOrigin& origin) {
  ScanResult scan = scan_arguments(args, g_get_monotonic_time());
  if (const auto* immediate = std::get_if<ImmediateReply>(&scan))
    return reply(origin, immediate->status, immediate->text);
  if (const auto* action = std::get_if<ImmediateAction>(&scan)) {
    if (*action == ImmediateAction::Quit) return quit_all(application, app, origin);
    const CheckReply check = check_vault();
    return reply(origin, check.status, check.text);
  }
  // Not const, because `--today` adds its note to the files.
  CommandOptions& options = std::get<CommandOptions>(scan);
  const fs::path cwd{std::string(directory)};

  // A task ends the request here: `--today`, `--service` or `--settings` given beside it have no
  // effect, and the files only tell add_task where to write.
  if (options.task) {
    const ImmediateReply added = add_task(cwd, options.files, *options.task, argument_context());
    return reply(origin, added.status, added.text);
  }
  // A scripted run quits its process when it ends, without saving: never the
  // service's. `vesk --script` runs vesk-app in the foreground instead.
  if (options.script_steps && std::holds_alternative<std::shared_ptr<SocketReply>>(origin.channel))
    return reply(origin, 2, "vesk: the service doesn't run scripts; vesk --script STEPS FILE runs one in the foreground\n");
  // Set before starting, and not cleared here if listening fails, so a repeated `--service`
  // doesn't start it a second time.
  if (options.service && !app.service_started) {
    app.service_started = true;
    begin_service(application, app);
  }
  // From here the daily note is an ordinary file argument. It goes last, so a script uses it only
  // when no other file was named.
  if (options.today) {
    auto daily = ensure_daily_note();
    if (!daily) return reply(origin, 1, "vesk: " + daily.error() + "\n");
    options.files.push_back(lossy_utf8(daily->native()));
  }
  if (options.script_steps) return run_script(application, app, options, cwd, origin);
  // With files as well, the settings window stays open and open_files sends the one answer.
  if (options.settings) {
    auto w = build_window(GTK_APPLICATION(application), app);
    gtk_window_present(GTK_WINDOW(w->window));
    show_settings(*w);
    if (options.files.empty()) return reply(origin, 0, "");
  }
  if (!options.files.empty()) {
    return open_files(application, app, options, cwd, origin);
  }
  // Reached only without files: a bare `--service` opens no window, while `--service note.md` has
  // already opened the note.
  if (options.service) return reply(origin, 0, "");
  open_switcher_window(application, app, "");
  return reply(origin, 0, "");
}

int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                    const std::shared_ptr<AppStateSlot>& slot) {
  const RequestOrigin origin = RequestOrigin::command_line(command_line);
  // Without a state there is nothing to run the request on, so it fails with status 1 and no text.
  if (!slot->state) return reply(origin, 1, "");
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args;
  // Starts at 1 to skip the program name. The strings are copied, so the array can be freed right
  // after.
  for (int i = 1; i < argc; ++i) args.push_back(lossy_utf8(argv[i]));
  g_strfreev(argv);
  const char* cwd = g_application_command_line_get_cwd(command_line);
  std::string directory = cwd ? cwd : ".";
  // GLib says "/" for a working directory that was deleted: for this
  // process's own command line, that is no directory at all.
  if (!g_application_command_line_get_is_remote(command_line) && !working_directory_exists()) directory.clear();
  // The state stays alive for the call even if a handler drops the slot's.
  std::shared_ptr<AppState> state = slot->state;
  return handle_command(app, *state, args, directory, origin);
}

}  // namespace vesk
