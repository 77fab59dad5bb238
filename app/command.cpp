/*
 * Answers one command line: copies the arguments, picks an outcome in one pass and sends text and
 * exit status back to the caller. Help and version win over a script run, and that over opening
 * files; whatever matches none of these gets the preset message and status 1. A file is opened by
 * building a window from the shared state, loading the document into it and presenting it. The
 * shared state must exist first, so an empty slot ends the call with status 1 and no text.
 */
#include "app/command.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "app/script.hpp"
#include "app/window/build_window.hpp"
#include "app/window/document.hpp"
#include "core/text_file.hpp"

namespace vesk {

const std::string_view USAGE_TEXT =
    "usage: vesk [options] [file\u2026]     (vq is the same command)\n"
    "  file        a note by name or vault path (with or without .md), or any\n"
    "              file; file:N opens at line N. A name that matches no note\n"
    "              opens the switcher, which can create it. A path that doesn't\n"
    "              exist yet (./x.md, ~/x.txt, x.sh) opens empty and is written\n"
    "              when you type.\n"
    "  (none)      open the switcher on your vault\n"
    "  -           read from stdin\n"
    "  +N          start at line N\n"
    "  -e          start editing: at line N, or at the end of a note\n"
    "  -t TEXT     add a task to today's note (or to the note named after it)\n"
    "              without opening a window\n"
    "  --today     today's daily note, created from your template if needed\n"
    "  --service   stay resident so later opens skip toolkit start-up (vesk\n"
    "              starts it by itself the first time you open something)\n"
    "  --quit      save every open note and stop the service\n"
    "  --settings  open the settings page (ctrl , in any window)\n"
    "  --setup     wire vesk into Omarchy: super n, the service at login, the\n"
    "              app entry, the theme template, tab completion.\n"
    "              `--setup default` also opens markdown files in vesk;\n"
    "              `--setup remove` undoes it all.\n"
    "  --bench     report time to first frame, then close\n"
    "  --version   print the version\n";

namespace {

// Status 0 sends the text to the caller's standard output, any other status to its standard error.
// The text goes through "%s" so that a percent sign in it is not read as a format.
void reply(GApplicationCommandLine* command_line, int status, const std::string& text) {
  if (!text.empty()) {
    if (status == 0)
      g_application_command_line_print(command_line, "%s", text.c_str());
    else
      g_application_command_line_printerr(command_line, "%s", text.c_str());
  }
  g_application_command_line_set_exit_status(command_line, status);
}

}  // namespace

int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                    const std::shared_ptr<AppStateSlot>& slot) {
  if (!slot->state) {
    reply(command_line, 1, "");
    return 1;
  }
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  // The first argument is the program's name and is skipped; the test on argc keeps an empty list
  // from starting past its end. The strings are copied because g_strfreev frees the originals
  // next.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  g_strfreev(argv);

  int status = 1;
  std::string text = "vesk: opening files isn't available yet\n";
  std::vector<std::string> files;
  std::optional<std::string> steps_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--script") {
      // The value is consumed here, so it is taken neither as a file nor as an option, even if it
      // begins with a dash. A --script at the end of the line has no value and leaves steps_path
      // unset.
      if (i + 1 < args.size()) steps_path = args[++i];
      continue;
    }
    if (a.empty() || a[0] != '-') files.push_back(a);
    if (a == "-h" || a == "--help") {
      status = 0;
      text = std::string(USAGE_TEXT);
      break;
    }
    if (a == "-V" || a == "--version") {
      status = 0;
      text = "vesk " VESK_VERSION "\n";
      break;
    }
  }
  const char* cwd = g_application_command_line_get_cwd(command_line);
  auto absolute = [cwd](const std::string& file) {
    std::filesystem::path path = file;
    // Relative paths start from the caller's directory, which can differ from this process's own:
    // a.md typed in /notes becomes /notes/a.md.
    if (path.is_relative() && cwd) path = std::filesystem::path(cwd) / path;
    return path;
  };
  if (status != 0 && steps_path) {
    auto steps = read_utf8_file(absolute(*steps_path));
    std::error_code ec;
    if (!steps || files.empty() || !std::filesystem::exists(absolute(files[0]), ec)) {
      reply(command_line, 2, "vesk: --script STEPS FILE needs a readable steps file and an existing FILE\n");
      return 2;
    }
    auto window = build_window(GTK_APPLICATION(app), *slot->state);
    open_document(*window, absolute(files[0]), JumpTarget{});
    gtk_window_present(GTK_WINDOW(window->window));
    // The hold keeps the application running for the length of the script even if its window
    // closes first; the callback below gives it back once the script is done.
    g_application_hold(app);
    GApplication* held = app;
    start_script(window, script_steps(*steps), [held] {
      g_application_quit(held);
      g_application_release(held);
    });
    reply(command_line, 0, "");
    return 0;
  }
  // Equal sizes mean that every argument was a file. With `-e a.md` there is 1 file among 2
  // arguments, so no window opens and the preset message goes out with status 1.
  if (status != 0 && !files.empty() && files.size() == args.size()) {
    // Until command handling is complete, each file argument opens a window.
    for (const auto& file : files) {
      const std::filesystem::path path = absolute(file);
      auto window = build_window(GTK_APPLICATION(app), *slot->state);
      open_document(*window, path, JumpTarget{});
      gtk_window_present(GTK_WINDOW(window->window));
    }
    status = 0;
    text.clear();
  }
  reply(command_line, status, text);
  return status;
}

}  // namespace vesk
