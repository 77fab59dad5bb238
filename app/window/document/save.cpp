/*
 * Writes the window's text, with any live edit spliced in, over its file once the disk has been
 * read again. Both the explicit save and the autosave timer end in `save_with`, which compares the
 * text with `doc.saved`, may date the front matter, and then writes, merges or leaves the matter
 * to a disk recheck. `doc.saved` is the base for these comparisons and changes here only after a
 * successful write, so a failed one leaves the text still counted as unsaved.
 */
#include "app/window/document/save.hpp"

#include <sys/stat.h>

#include <utility>

#include "app/edit/note_source.hpp"
#include "app/edit/save_note.hpp"
#include "app/render/live_style.hpp"
#include "app/vault/dates.hpp"
#include "app/window/document/disk.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/save_plan.hpp"
#include "app/window/document/status.hpp"
#include "core/config.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

NoteWriter& note_writer() {
  static NoteWriter writer;
  return writer;
}

// An empty `std::function` tests false, so `save_note` does the writing unless a writer has been
// installed.
Status write_note(const fs::path& path, std::string_view text) {
  if (const NoteWriter& writer = note_writer()) return writer(path, text);
  return save_note(path, text);
}

GtkTextBuffer* view_buffer(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

// Shows the new `updated:` date in the rendered front matter without a render.
void patch_updated_date(WindowState& w, std::string_view old_date, std::string_view today) {
  GtkTextBuffer* buffer = view_buffer(w);
  GtkTextIter start, line_end;
  gtk_text_buffer_get_start_iter(buffer, &start);
  line_end = start;
  // On an iterator already at a line's end, GTK would move on to the end of the next line, so an
  // empty first line must not be advanced.
  if (!gtk_text_iter_ends_line(&line_end)) gtk_text_iter_forward_to_line_end(&line_end);
  char* line = gtk_text_buffer_get_text(buffer, &start, &line_end, TRUE);
  const std::string first(line);
  g_free(line);
  const std::string needle = "updated " + std::string(old_date);
  const auto at = first.find(needle);
  if (at == std::string::npos) return;
  // `find` counts bytes but GTK offsets count characters; the 8 skips "updated ". In "é updated
  // 2024-01-02" the needle is at byte 3 and the date at byte 11, which is character 10. The line
  // is the buffer's first, so its offsets are also the buffer's.
  const auto date_char = static_cast<int>(g_utf8_pointer_to_offset(first.c_str(), first.c_str() + at + 8));
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, date_char);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, date_char + 10);
  // The tags are read before the delete, while the old date's first character still carries them.
  GSList* tags = gtk_text_iter_get_tags(&a);
  w.suppress_changed = true;
  gtk_text_buffer_delete(buffer, &a, &b);
  // The insert moves `a` to the end of the new text, so the start is kept as an offset to tag the
  // whole date afterwards.
  const int before = gtk_text_iter_get_offset(&a);
  gtk_text_buffer_insert(buffer, &a, today.data(), static_cast<int>(today.size()));
  GtkTextIter from;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, before);
  for (GSList* t = tags; t; t = t->next) gtk_text_buffer_apply_tag(buffer, GTK_TEXT_TAG(t->data), &from, &a);
  w.suppress_changed = false;
  // Frees the list alone; the tags in it belong to the buffer's tag table.
  g_slist_free(tags);
}

void cancel_autosave(WindowState& w) { w.doc.autosave_timer.remove(); }

// False means the text is still held back: the write failed, or a banner stands in the way. True
// does not prove a write, since it also covers an unchanged text and a recheck left to run.
bool save_with(WindowState& w, bool forced, bool rewrite) {
  cancel_autosave(w);
  if (!w.doc.path || !w.doc.readable) return true;
  const fs::path path = *w.doc.path;
  const std::string saved = w.doc.saved;
  std::string text = current_text(w);
  if (text == saved && !rewrite) return true;
  // A banner waits for the user's choice; a window still holding the text it
  // had before the file's untaken one has nothing of theirs to keep.
  if (w.doc.disk_banner) return text == w.doc.before_untaken;

  // Dating comes after the first comparison, so that an unchanged note is not written merely to
  // carry a new date.
  std::optional<std::string> today;
  if (w.doc.kind.is_note() && may_bump_updated(w.edit ? &*w.edit : nullptr) && load_config().bump_updated) {
    today = format_moment_date("YYYY-MM-DD");
    bump_updated_date(text, *today);
  }
  // The new date can make the text equal to the saved one again, when an altered date was the only
  // difference.
  if (text == saved && !rewrite) return true;

  const DiskRead disk = read_disk_text(path);
  switch (save_after_read(disk.text, saved, forced)) {
    case SaveAfterRead::Merge:
      on_disk_changed(w, *disk.text);
      return !w.doc.not_saved_banner && !w.doc.disk_banner;
    case SaveAfterRead::Recheck:
      // Nothing is written here; the recheck takes over, and the caller still gets true.
      schedule_disk_recheck(w, 0);
      return true;
    case SaveAfterRead::Write:
      break;
  }

  struct stat st {};
  const fs::path folder = path.parent_path();
  // A bare file name has an empty parent and needs no folder. The error code goes unread because a
  // folder that could not be made shows up as a failed write below.
  if (!folder.empty() && ::stat(folder.c_str(), &st) != 0) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  const Status written = write_note(path, text);
  if (!written) {
    w.doc.not_saved_banner = not_saved_banner(Error{written.error(), written.error_code()});
    update_status(w);
    return false;
  }
  w.doc.saved = std::move(text);
  // The window's text takes the date it wrote, during an edit too (the edit
  // never covers the front matter then, and the date keeps its length): else
  // a later change of that line on disk would merge as a conflict and keep
  // two front matters.
  if (today) {
    if (auto old = bump_updated_date(w.doc.source, *today)) patch_updated_date(w, *old, *today);
  }
  w.doc.not_saved_banner.reset();
  w.doc.before_untaken.reset();
  w.doc.on_disk = true;
  w.doc.discard_prompt_at.reset();
  update_status(w);
  return true;
}

}  // namespace

// Handing back the previous writer lets a caller put it back afterwards.
NoteWriter set_note_writer(NoteWriter writer) { return std::exchange(note_writer(), std::move(writer)); }

std::optional<std::string> live_edit_text(WindowState& w) {
  if (!w.edit) return std::nullopt;
  GtkTextBuffer* buffer = view_buffer(w);
  GtkTextMark* start = gtk_text_buffer_get_mark(buffer, EDIT_START_MARK);
  GtkTextMark* end = gtk_text_buffer_get_mark(buffer, EDIT_END_MARK);
  if (!start || !end) return std::nullopt;
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_mark(buffer, &a, start);
  gtk_text_buffer_get_iter_at_mark(buffer, &b, end);
  char* text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  std::string out(text);
  g_free(text);
  return out;
}

// The splice is made on a result of its own; `doc.source` keeps the text without the live edit.
std::string current_text(WindowState& w) {
  if (auto edited = live_edit_text(w)) return apply_block_edit(w.doc.source, *w.edit, *edited, w.doc.crlf).text;
  return w.doc.source;
}

bool save_document(WindowState& w, bool forced) { return save_with(w, forced, false); }

void save_now(WindowState& w) {
  if (const auto why = save_refusal(
          EditableFacts{w.doc.kind, w.doc.path.has_value(), w.doc.readable, w.doc.partial_banner.has_value()})) {
    show_message(w, *why);
    return;
  }
  // Without this a file deleted on disk would never be written again while
  // the window's text equals what was last saved.
  const bool gone = w.doc.disk_banner && w.doc.disk_banner->starts_with("MOVED");
  // `save_with` stops at a standing disk banner, so it is cleared first, but only after `gone` has
  // been read from it.
  w.doc.disk_banner.reset();
  if (save_with(w, true, gone)) show_message(w, "Saved");
}

// The callback holds a weak pointer, so a waiting timer does not keep a closed window alive.
void schedule_autosave(WindowState& w) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  w.doc.autosave_timer = Source(add_timeout(AUTOSAVE_MS, [weak] {
    with_window(weak, [](WindowState& x) { autosave_tick(x); });
    return false;
  }));
}

void autosave_tick(WindowState& w) {
  // The timer has already fired, so it is marked ended before the save, which begins by removing
  // any pending timer.
  w.doc.autosave_timer.ended();
  save_document(w, false);
}

}  // namespace vesk
