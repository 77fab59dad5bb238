#include "app/command.hpp"

#include <string>
#include <vector>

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

int on_command_line(GApplication*, GApplicationCommandLine* command_line,
                    const std::shared_ptr<AppStateSlot>& slot) {
  if (!slot->state) {
    reply(command_line, 1, "");
    return 1;
  }
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  g_strfreev(argv);

  int status = 1;
  std::string text = "vesk: opening files isn't available yet\n";
  for (const auto& a : args) {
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
  reply(command_line, status, text);
  return status;
}

}  // namespace vesk
