#include "app/window/document/disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "app/edit/note_source.hpp"
#include "app/edit/undo.hpp"
#include "app/window/document/line_diff.hpp"
#include "app/window/document/memory_fit.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "core/notes.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

bool stat_ok(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool same_path(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (!a || !b) return !a && !b;
  return fs::absolute(*a).lexically_normal() == fs::absolute(*b).lexically_normal();
}

std::optional<fs::path> file_path(GFile* file) {
  if (!file) return std::nullopt;
  char* p = g_file_get_path(file);
  if (!p) return std::nullopt;
  fs::path out(p);
  g_free(p);
  return out;
}

std::string window_title(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return lossy_utf8(name.native());
}

// The file now lives at `moved`: the window goes with it.
void follow_move(WindowState& w, const fs::path& moved) {
  if (w.last_rendered && w.doc.path && *w.last_rendered == *w.doc.path) w.last_rendered = moved;
  w.doc.path = moved;
  gtk_window_set_title(GTK_WINDOW(w.window), window_title(moved).c_str());
  gtk_label_set_text(w.message_label, display_path(moved).c_str());
  watch_file(w, moved);
}

}  // namespace

DiskRead read_disk_text(const fs::path& path) {
  DiskRead read;
  // Non-blocking, so that a pipe put in the file's place can't hang the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    read.missing = errno == ENOENT;
    return read;
  }
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::array<char, 65536> chunk{};
  while (ok) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (ok && is_utf8(text)) read.text = std::move(text);
  return read;
}

void stop_watching(WindowState& w) {
  if (w.doc.monitor) g_file_monitor_cancel(w.doc.monitor.get());
  w.doc.monitor = Ref<GFileMonitor>();
}

void watch_file(WindowState& w, const std::optional<fs::path>& path) {
  stop_watching(w);
  if (!path) return;
  GFile* file = g_file_new_for_path(path->c_str());
  GError* error = nullptr;
  GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(file);
  if (!monitor) {
    g_clear_error(&error);
    return;
  }
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  connect_signal<void, GFileMonitor*, GFile*, GFile*, GFileMonitorEvent>(
      monitor, "changed", [weak](GFileMonitor*, GFile* f, GFile* other, GFileMonitorEvent event) {
        with_window(weak, [&](WindowState& x) { on_monitor_event(x, f, other, event); });
      });
  w.doc.monitor = Ref<GFileMonitor>::adopt(monitor);
}

void on_monitor_event(WindowState& w, GFile* file, GFile* other, GFileMonitorEvent event) {
  if (event == G_FILE_MONITOR_EVENT_RENAMED && other && same_path(file_path(file), w.doc.path)) {
    if (auto moved = file_path(other)) w.doc.moved_path = std::move(moved);
  }
  schedule_disk_recheck(w, RECHECK_AFTER_EVENT_MS);
}

void schedule_disk_recheck(WindowState& w, guint delay_ms) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  w.doc.recheck_timer = Source(add_timeout(delay_ms, [weak] {
    with_window(weak, [](WindowState& x) { disk_recheck_tick(x); });
    return false;
  }));
}

void disk_recheck_tick(WindowState& w) {
  w.doc.recheck_timer.ended();
  check_disk(w);
}

void check_disk(WindowState& w) {
  const std::optional<fs::path> moved = std::exchange(w.doc.moved_path, std::nullopt);
  if (!w.doc.path || !w.doc.readable) return;
  if (moved && !stat_ok(*w.doc.path) && stat_ok(*moved)) {
    follow_move(w, *moved);
    check_disk(w);
    return;
  }
  DiskRead read = read_disk_text(*w.doc.path);
  const DiskStep step = decide_disk_read(read, w.doc.saved, w.doc.pending_read, w.doc.on_disk, w.doc.disk_banner);
  if (step.clear_moved) w.doc.disk_banner.reset();
  switch (step.action) {
    case DiskAction::Ignore:
      break;
    case DiskAction::ShowMoved:
      w.doc.disk_banner = std::string(MOVED_BANNER);
      update_status(w);
      break;
    case DiskAction::Settled:
      w.doc.pending_read.reset();
      update_status(w);
      break;
    case DiskAction::Confirmed:
      w.doc.pending_read.reset();
      on_disk_changed(w, *read.text);
      break;
    case DiskAction::Wait:
      w.doc.pending_read = std::move(read.text);
      if (step.clear_moved) update_status(w);
      schedule_disk_recheck(w, RECHECK_CONFIRM_MS);
      break;
  }
}

namespace {

// The window keeps its text beside a file's text it can't take; what it was
// in step with before the first such text tells whether the user changed it.
void keep_untaken(WindowState& w, std::string before, std::string_view banner) {
  if (!w.doc.before_untaken) w.doc.before_untaken = std::move(before);
  w.doc.disk_banner = std::string(banner);
  update_status(w);
}

std::string_view trim_line_breaks(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

void on_disk_changed(WindowState& w, const std::string& disk) {
  const std::string ours = current_text(w);
  // Since a text it couldn't take, the window's own comes from the one before.
  std::string base = w.doc.before_untaken.value_or(w.doc.saved);
  w.doc.saved = disk;
  w.doc.on_disk = true;
  // A text grown past what the machine can spare is neither merged nor
  // rendered here: reading it again shows the start that fits. The text
  // shown now is let go when the new one is shown, so its memory counts.
  if (!fits_in_memory(disk, w.doc.source)) {
    keep_untaken(w, std::move(base), TOO_LONG_BANNER);
    return;
  }
  const DiskChange change = plan_disk_change(ours, base, disk, w.doc.kind.is_code());
  if (change.kind == DiskChange::Kind::Binary) {
    keep_untaken(w, std::move(base), BINARY_BANNER);
    return;
  }
  w.doc.before_untaken.reset();
  // A text read after a binary, too long or unmerged one decides afresh;
  // otherwise those banners would block every later merge and save.
  const auto& banner = w.doc.disk_banner;
  if (banner && (*banner == BINARY_BANNER || *banner == TOO_LONG_BANNER || *banner == CHANGED_BANNER))
    w.doc.disk_banner.reset();
  if (change.kind == DiskChange::Kind::Reload) {
    replace_document_text(w, change.text, std::nullopt);
    show_message(w, "Reloaded: changed on disk");
    return;
  }
  replace_document_text(w, change.text, change.caret);
  if (change.banner) {
    w.doc.disk_banner = std::string(*change.banner);
    update_status(w);
    return;
  }
  // The message tells of a merge that reached the disk, never of one that didn't.
  if (save_document(w, true)) show_message(w, change.message);
}

void replace_document_text(WindowState& w, std::string text, std::optional<std::size_t> caret) {
  ReadingAnchor anchor = scroll_anchor(w);
  // The anchor was read in the old text: text added or removed before it moves it.
  anchor.source = shift_offset(w.doc.source, text, anchor.source);
  if (caret) anchor = ReadingAnchor{*caret, false, 0, 0};
  // The live edit is already part of the merged text: it ends here and is
  // resumed on the new text, never spliced in a second time.
  const auto ended = w.hooks.end_edit(w);
  std::size_t splice = 0;
  bool trivial = false;
  std::string edited;
  if (ended) {
    const TextEdit applied = apply_block_edit(w.doc.source, ended->edit, ended->text, w.doc.crlf);
    splice = applied.caret;
    if (applied.text != w.doc.source && w.doc.path)
      record_undo(*w.doc.path, UndoEntry{w.doc.source, applied.text, splice});
    const std::string_view shown = trim_line_breaks(ended->text);
    trivial = trim(ended->text).empty() ||
              (ended->edit.origin != EditOrigin::ExistingBlock && shown == ended->edit.initial_text);
    edited = apply_line_ending(shown, w.doc.crlf);
  }
  w.doc.source = std::move(text);
  restore_location(w, anchor);
  if (!ended) return;
  // The edit resumes in the new rendering's blocks, once they are all in.
  when_loaded(w, [ended = std::move(*ended), splice, trivial, edited = std::move(edited)](WindowState& x) {
    x.hooks.resume_edit(x, ended, splice, trivial, edited);
  });
}

}  // namespace vesk
