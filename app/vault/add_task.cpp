/*
 * Adds one unchecked task to the end of a note and reports the outcome as an exit code and a
 * message. add_task first settles the target path, from the daily note or the first file argument,
 * then reads the whole file, lets append_task build the new text and saves that. Each failure on
 * the way returns code 1 at once, and the save comes last, so an unreadable target is never
 * overwritten.
 */
#include "app/vault/add_task.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/edit/list_marker.hpp"
#include "app/edit/note_source.hpp"
#include "app/edit/save_note.hpp"
#include "app/vault/templates.hpp"
#include "core/notes.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// The last line, as a line reader sees it: a final LF ends the last line
// rather than starting an empty one.
std::string_view last_line(std::string_view text) {
  // LF goes before CR so that "\r\n" is removed as one line end. Only one is removed: "- a\n\n"
  // has an empty last line, not the item.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  const std::size_t nl = text.rfind('\n');
  return nl == std::string_view::npos ? text : text.substr(nl + 1);
}

bool is_list_item(std::string_view line) {
  line = trim_start(line);
  const std::size_t marker = list_marker_length(line);
  // The marker must end the line or be followed by a space or tab, so a marker run into a word is
  // ordinary text.
  return marker > 0 && (marker == line.size() || is_space_or_tab(line[marker]));
}

bool uses_crlf(std::string_view text) {
  std::size_t lf = 0, crlf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lf;
    if (i > 0 && text[i - 1] == '\r') ++crlf;
  }
  // A tie goes to CRLF: one CRLF among two line ends counts, one among three does not. Text
  // without line ends uses LF.
  return crlf > 0 && crlf * 2 >= lf;
}

// The whole file as text; a missing file is empty. The file is opened without
// blocking and must be a regular file, so a FIFO cannot stall the service.
Result<std::string> read_target(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A note that does not exist yet starts out empty and is created by the save.
    if (errno == ENOENT) return std::string();
    return Error{std::strerror(errno)};
  }
  struct stat st {};
  std::string text;
  // Stands as the answer when fstat fails or finds something other than a regular file.
  Result<std::string> result = Error{"not a regular file"};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    // errno is taken before close can change it. UTF-8 is checked on the whole text because a
    // character may be split between two reads.
    if (n < 0)
      result = Error{std::strerror(errno)};
    else if (!is_utf8(text))
      result = Error{"not UTF-8 text"};
    else
      result = std::move(text);
  }
  ::close(fd);
  return result;
}

}  // namespace

std::string append_task(std::string_view text, std::string_view task) {
  const std::string block = "- [ ] " + std::string(task);
  return insert_block(text, text.size(), block, is_list_item(last_line(text)), uses_crlf(text)).text;
}

// Looks at files[0] alone; further arguments have no effect.
ImmediateReply add_task(const fs::path& directory, const std::vector<std::string>& files, std::string_view task,
                        const ArgumentContext& context) {
  fs::path target;
  if (files.empty()) {
    // This may already create the note from its template, so it can exist even if a later step
    // fails.
    auto daily = ensure_daily_note();
    if (!daily) return {1, "vesk: " + daily.error() + "\n"};
    target = *daily;
  } else {
    // A folder, the vault itself included, has no text to add to.
    const ImmediateReply folder{1, "vesk: " + files[0] + " is a folder, not a note\n"};
    const ResolvedArgument r = resolve_argument(directory, files[0], context);
    if (const auto* found = std::get_if<ResolvedArgument::Found>(&r.value)) {
      std::error_code ec;
      // If the check itself fails, the path counts as no folder, and read_target meets and reports
      // the problem.
      if (fs::is_directory(found->path, ec)) return folder;
      target = found->path;
    } else if (const auto* fresh = std::get_if<ResolvedArgument::New>(&r.value)) {
      target = fresh->path;
    } else if (std::holds_alternative<ResolvedArgument::Unplaced>(r.value)) {
      return {1, "vesk: " + files[0] + ": " + std::string(GONE_DIRECTORY) + "\n"};
    } else {
      // A query matched no path: it becomes the title of a new note, which needs a vault to be
      // placed in.
      const std::string& q = std::get<ResolvedArgument::Query>(r.value).text;
      if (q.empty() || q.ends_with('/')) return folder;
      if (!context.vault) return {1, "vesk: no note named \u201c" + q + "\u201d\n"};
      // There is no open note here, so a "current" location setting falls back to the vault's
      // root.
      auto path = new_note_path(*context.vault, q, std::nullopt);
      if (!path) return {1, "vesk: " + path.error() + "\n"};
      target = *path;
    }
  }
  auto text = read_target(target);
  if (!text) return {1, "vesk: can't read " + lossy_utf8(target.native()) + ": " + text.error() + "\n"};
  const std::string updated = append_task(*text, task);
  if (target.has_parent_path()) {
    std::error_code ignored;
    // An error here is not reported by itself; the result of the save below decides.
    fs::create_directories(target.parent_path(), ignored);
  }
  if (const Status saved = save_note(target, updated); !saved)
    return {1, "vesk: not saved: " + saved.error() + "\n"};
  return {0, "Added to " + display_path(target) + "\n"};
}

}  // namespace vesk
