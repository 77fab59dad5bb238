/*
 * Installs vesk's desktop files in the user's XDG folders and takes them out again. run_setup
 * checks HOME and the step name before anything is touched, calls setup_install or setup_remove,
 * prints their lines and then calls hyprctl_reload. Each install step gives a line or an error,
 * and a failed step does not stop the next. Removal deletes the app entry, the theme template and
 * the completion scripts only while their bytes equal a shipped text, so an edited copy stays.
 */
#include "client/setup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "client/setup_texts.hpp"
#include "core/atomic_write.hpp"
#include "core/desktop_hyprland.hpp"
#include "core/desktop_mime.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Where the files lie under the user's folders. Install steps and removal both read these, so a
// path changed here moves both; a file installed at the old path would no longer be found by
// removal.
struct ShippedPaths {
  fs::path hyprland_lua, module, desktop_entry, theme_template, completion_vesk, completion_vq;
};

ShippedPaths shipped_paths(const XdgDirs& dirs) {
  const fs::path completions = dirs.data / "bash-completion" / "completions";
  return {dirs.config / "hypr" / "hyprland.lua",
          dirs.config / "hypr" / "vesk.lua",
          dirs.data / "applications" / "vesk.desktop",
          dirs.config / "omarchy" / "themed" / "vesk.css.tpl",
          completions / "vesk",
          completions / "vq"};
}

// stat follows links, so a link whose target is gone counts as absent.
bool is_present(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

const char* kept_note(bool kept) { return kept ? ": kept yours" : ""; }

// A hyprland.lua that can't be read is a skipped step and not an error, so it leaves the exit
// status at 0. Only a failure of install_hyprland itself counts as one.
Result<std::string> install_hyprland_step(const XdgDirs& dirs) {
  if (!read_utf8_file(shipped_paths(dirs).hyprland_lua))
    return std::string("skipped super n: no ~/.config/hypr/hyprland.lua (Hyprland's Lua config)");
  if (auto done = install_hyprland(dirs.config, true, true); !done) return Error{done.error()};
  return std::string("super n opens vesk; the service starts at login  (~/.config/hypr/vesk.lua)");
}

// The package's entry wins: an entry in the user's data folder would take precedence over the
// system's, and so would hide later updates of the package.
Result<std::string> desktop_entry_step(const XdgDirs& dirs, const PackagePaths& package) {
  if (is_present(package.desktop_entry)) return std::string("app entry: installed by the package");
  const auto kept = install_desktop_entry(dirs.data, package.desktop_entry);
  if (!kept) return Error{kept.error()};
  return std::string("app entry") + kept_note(*kept) + "  (~/.local/share/applications/vesk.desktop)";
}

Result<std::string> theme_template_step(const XdgDirs& dirs) {
  // The flag that comes back on success tells whether the user's own file was left in place;
  // kept_note turns it into words.
  const auto kept = write_if_changed(shipped_paths(dirs).theme_template, theme_template_text());
  if (!kept) return Error{kept.error()};
  return std::string("theme template") + kept_note(*kept) +
         ": Omarchy renders it on each theme switch  (~/.config/omarchy/themed/vesk.css.tpl)";
}

// Whether `path` is a file of ours (not a link) holding exactly one of `texts`.
bool holds_unedited(const fs::path& path, std::span<const std::string_view> texts) {
  struct stat st {};
  // lstat looks at the link itself, where stat would look at its target. A linked file therefore
  // never counts as ours, even with the same bytes, and a missing file gives false.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  const auto bytes = read_file_bytes(path);
  // The whole content is compared, so a single added byte makes the file the user's.
  return bytes && std::find(texts.begin(), texts.end(), *bytes) != texts.end();
}

// Writes the same script under two names, because bash-completion looks a script up by the name of
// the command being completed. A file that still equals an earlier shipped script is overwritten;
// for others write_if_changed decides. The first failure ends the step, so an error on vesk leaves
// vq untried.
Result<std::string> completion_step(const XdgDirs& dirs, const PackagePaths& package) {
  if (is_present(package.completion)) return std::string("tab completion: installed by the package");
  const auto paths = shipped_paths(dirs);
  for (const auto& path : {paths.completion_vesk, paths.completion_vq}) {
    // An earlier script left as shipped is ours to bring up to date.
    if (holds_unedited(path, earlier_completion_script_texts())) {
      if (auto written = write_atomic(path, completion_script_text()); !written) return Error{written.error()};
    } else if (auto kept = write_if_changed(path, completion_script_text()); !kept) {
      return Error{kept.error()};
    }
  }
  return std::string("tab completion for vesk and vq  (new shells)");
}

// Deletes a file of ours only when it is still exactly what was shipped.
void remove_if_unchanged(const fs::path& path, std::span<const std::string_view> shipped) {
  if (holds_unedited(path, shipped)) ::unlink(path.c_str());
}

// Treats the one text as a list of one. The span points at the parameter, which lives until the
// call returns.
void remove_if_unchanged(const fs::path& path, std::string_view shipped) {
  remove_if_unchanged(path, std::span<const std::string_view>(&shipped, 1));
}

// The script may date from this build or from an earlier one, so both are tried. Once the first
// call has deleted the file, the second finds nothing and does nothing.
void remove_completion_if_unchanged(const fs::path& path) {
  remove_if_unchanged(path, completion_script_text());
  remove_if_unchanged(path, earlier_completion_script_texts());
}

void print_lines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const auto& line : lines) std::fprintf(out, "  %s\n", line.c_str());
  std::fflush(out);
}

}  // namespace

// The order here is the order of the printed lines. The Markdown default comes last, after the
// step that puts the app entry in place.
std::vector<Result<std::string>> setup_install(const XdgDirs& dirs, bool make_default,
                                              const PackagePaths& package) {
  std::vector<Result<std::string>> results;
  results.push_back(install_hyprland_step(dirs));
  results.push_back(desktop_entry_step(dirs, package));
  results.push_back(theme_template_step(dirs));
  results.push_back(completion_step(dirs, package));
  if (make_default) results.push_back(switch_markdown_default({dirs, false, package.desktop_entry}));
  return results;
}

// The line is trimmed first, so indentation does not hide it, but then it must match in full: a
// line the user has extended, say with a trailing comment, is kept.
bool keep_hyprland_line(std::string_view line) {
  const auto t = trim(line);
  return t != HYPR_REQUIRE_LINE && t != HYPR_COMMENT && t != HYPR_OLD_COMMENT;
}

// Rebuilds the text from the lines that stay. For example "a\r\n", setup's require line and "b"
// without a final break come out as "a\nb\n". Text with nothing left to keep comes out as a single
// "\n".
std::string without_vesk_lines(std::string_view text) {
  std::string out;
  // Tells an empty first line from no line yet. For "\nb" the first kept line is empty, so `out`
  // is still empty when "b" arrives; testing `out` instead would lose the leading blank line.
  bool joined = false;
  for (;;) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // Only a \r that stands before a real line break is dropped here. One at the very end of the
    // text goes with the trailing breaks below.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (keep_hyprland_line(line)) {
      if (joined) out += '\n';
      out += line;
      joined = true;
    }
    // Text that ends in a line break yields one more, empty line before this stops the loop. The
    // line break it adds is trimmed again after the loop.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  out += '\n';
  return out;
}

// The Hyprland module goes whatever it contains, while the other files go only when unedited. A
// problem on the way adds a line to the report and does not stop the rest.
std::vector<std::string> setup_remove(const XdgDirs& dirs) {
  std::vector<std::string> lines{
      "removed super n, the login service, the app entry, the theme template and completion"};
  const auto paths = shipped_paths(dirs);
  ::unlink(paths.module.c_str());

  if (const auto lua = read_utf8_file(paths.hyprland_lua)) {
    const std::string kept = without_vesk_lines(*lua);
    // Written only when something differs. Line breaks count too, so a file with CRLF breaks is
    // rewritten even if it holds none of setup's lines.
    if (kept != *lua) {
      if (auto written = write_atomic(paths.hyprland_lua, kept); !written)
        lines.push_back("couldn't edit ~/.config/hypr/hyprland.lua: " + written.error());
    }
  }

  remove_if_unchanged(paths.desktop_entry, desktop_entry_text());
  remove_if_unchanged(paths.theme_template, theme_template_text());
  remove_completion_if_unchanged(paths.completion_vesk);
  remove_completion_if_unchanged(paths.completion_vq);

  // Only while vesk is still the default: a choice the user has made since is left as it is.
  if (xdg_mime_query_default() == std::optional<std::string>("vesk.desktop")) {
    // The second field, false on install, asks for the way back. If that fails, the user gets the
    // command to run by hand.
    if (auto restored = switch_markdown_default({dirs, true}))
      lines.push_back(*restored);
    else
      lines.push_back(
          "markdown files still open in vesk; to change that:  xdg-mime default <app>.desktop text/markdown");
  }
  return lines;
}

// Gives 1 when HOME is missing or an install step failed, 2 for an unknown step and 0 otherwise.
// Both checks come before the first write, so a mistyped step changes nothing on disk.
int run_setup(const std::optional<std::string>& step, std::FILE* out, std::FILE* err,
              const PackagePaths& package) {
  const auto dirs = xdg_dirs();
  if (!dirs) {
    std::fprintf(err, "vesk: HOME isn't set\n");
    return 1;
  }
  if (step && *step != "default" && *step != "remove") {
    std::fprintf(err, "vesk: unknown setup step %s; use vesk --setup, --setup default or --setup remove\n",
                 step->c_str());
    return 2;
  }
  // An empty optional equals no string, so with no step this test and the one for "default" are
  // both false, which leaves the plain install.
  if (step == "remove") {
    print_lines(out, setup_remove(*dirs));
    hyprctl_reload();
    return 0;
  }
  std::vector<std::string> lines;
  bool failed = false;
  // The result list is walked to its end even after a failure, so the user sees every step's
  // outcome and one failed step still turns the status to 1.
  for (auto& result : setup_install(*dirs, step == "default", package)) {
    failed = failed || !result;
    lines.push_back(result ? std::move(*result) : "✗ " + result.error());
  }
  print_lines(out, lines);
  // Reloads after a failure too, since the Hyprland step may have succeeded when another did not.
  hyprctl_reload();
  return failed ? 1 : 0;
}

int setup_command(int argc, char** argv) {
  std::optional<std::string> step;
  // argv[1] is --setup itself, so the step is the next argument. Arguments after it are ignored.
  if (argc > 2 && is_utf8(argv[2])) step = argv[2];
  return run_setup(step, stdout, stderr);
}

}  // namespace vesk
