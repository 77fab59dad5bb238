/*
 * Reads the arguments once, from left to right, into CommandOptions. Help, version, quit, check
 * and errors return at once, so what follows them is not looked at: `--help --bogus` prints the
 * help, `--bogus --help` reports the unknown option. Options that only set a field leave the order
 * of work to the caller.
 */
#include "app/shell/command_options.hpp"

#include <limits>

#include "core/decimal.hpp"
#include "core/unicode.hpp"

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

constexpr std::string_view TASK_NEEDS_TEXT = "vesk: -t needs the task's text, like  vq -t \"buy milk\"\n";

// Empty text is refused, so true means at least one digit.
bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits only; none on overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. After
    // 1844674407370955161, a digit 5 gives exactly the maximum, while 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

ScanResult scan_arguments(const std::vector<std::string>& args, std::int64_t now) {
  CommandOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "-t" || a == "--task") {
      // The next argument is the text whatever it looks like: `-t --quit` adds a task "--quit".
      // Missing or blank text is an error.
      const std::string_view task = i + 1 < args.size() ? trim(args[i + 1]) : std::string_view();
      if (task.empty()) return ImmediateReply{2, std::string(TASK_NEEDS_TEXT)};
      o.task = std::string(task);
      ++i;
    } else if (a == "-h" || a == "--help") {
      return ImmediateReply{0, std::string(USAGE_TEXT)};
    } else if (a == "-V" || a == "--version") {
      return ImmediateReply{0, "vesk " VESK_VERSION "\n"};
    } else if (a == "-e") {
      o.edit = true;
    } else if (a == "--today") {
      o.today = true;
    } else if (a == "--service") {
      o.service = true;
    } else if (a == "--settings") {
      o.settings = true;
    } else if (a == "--quit") {
      return ImmediateAction::Quit;
    } else if (a == "--check") {
      return ImmediateAction::Check;
    } else if (a == "--bench") {
      // Keeps a time from an earlier `--t0=`, and a later one replaces `now`, so the two may come
      // in either order.
      if (!o.t0) o.t0 = now;
    } else if (a == "--script") {
      // Cleared first: a last `--script` without a steps file leaves none set, even after an
      // earlier complete one.
      o.script_steps.reset();
      if (i + 1 < args.size()) o.script_steps = args[++i];
    } else if (a.starts_with("--t0=")) {
      // Setting `t0` is what turns benching on, so this works without `--bench`.
      o.t0 = parse_signed_decimal(a.substr(5));
    } else if (a.starts_with("--tmain=")) {
      o.tmain = parse_signed_decimal(a.substr(8));
    } else if (a.size() > 1 && a[0] == '+' && is_digits(a.substr(1))) {
      // A number too large for 64 bits is no error: it leaves no line, dropping an earlier +N too.
      o.line = parse_unsigned(a.substr(1));
    } else if (a.starts_with("--")) {
      return ImmediateReply{2, "vesk: unknown option " + std::string(a) + "\n" + std::string(USAGE_TEXT)};
    } else {
      // Also takes "-", "+3x" and unknown single-dash words such as "-x"; only unknown words with
      // two dashes are refused.
      o.files.emplace_back(a);
    }
  }
  return o;
}

}  // namespace vesk
