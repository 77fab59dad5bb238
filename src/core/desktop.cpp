/*
 * Builds the desktop entry and installs it without overwriting anything the user already has. The
 * line search and the careful write are general helpers that other setup code can use too.
 */
#include "core/desktop.hpp"

#include "core/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/atomic_write.hpp"
#include "core/desktop_process.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

std::string desktop_entry_text() {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=vesk\n"
      "GenericName=Notes\n"
      "Comment=Read and quickly edit Obsidian notes and code\n"
      "Exec=vesk %F\n"
      "Icon=accessories-text-editor\n"
      "Terminal=false\n"
      "Categories=Utility;TextEditor;\n"
      "MimeType=text/markdown;text/x-markdown;\n"
      "StartupWMClass=";
  text += APP_ID;
  text +=
      "\n"
      "Keywords=notes;markdown;obsidian;reader;\n";
  return text;
}

// Compares whole trimmed lines, so a commented-out copy of the line doesn't match. The last line
// needs no newline.
bool has_line(std::string_view text, std::string_view line) {
  for (;;) {
    const auto end = text.find('\n');
    if (trim(text.substr(0, end)) == line) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
}

// Identical text gives false and isn't rewritten; different text gives true and is left alone.
Result<bool> write_if_changed(const fs::path& path, std::string_view text) {
  if (auto existing = read_utf8_file(path)) return *existing != text;
  struct stat st {};
  // lstat doesn't follow links, so even a dangling link counts as present and is kept.
  if (::lstat(path.c_str(), &st) == 0) return true;  // a link, or not readable as text: theirs
  if (errno != ENOENT) return system_error(errno);
  if (auto written = write_atomic(path, text); !written) return Error{written.error()};
  return false;
}

Result<bool> install_desktop_entry(const fs::path& data, const fs::path& package_entry) {
  struct stat st {};
  if (::stat(package_entry.c_str(), &st) == 0) return false;
  const fs::path folder = data / "applications";
  auto kept = write_if_changed(folder / "vesk.desktop", desktop_entry_text());
  if (!kept) return kept;
  (void)run_program({"update-desktop-database", folder.string()}, ChildOutput::Inherit);
  return kept;
}

}  // namespace vesk
