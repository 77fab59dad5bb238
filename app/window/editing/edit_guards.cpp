/*
 * Each connected buffer gets three handlers that test a change against the live edit region before
 * it can stand. Insertions and deletions that fall outside are stopped before the buffer's own
 * handler carries them out, while a cursor or selection mark set outside is moved to the nearest
 * edge. When edit_region gives none, all three let the change pass. A refused insertion also
 * leaves its time in w.edit_refused_at, which the deletion handler reads.
 */
#include "app/window/editing/edit_guards.hpp"

#include <algorithm>

#include "app/window/editing/edit.hpp"

namespace vesk {

void connect_edit_guards(WindowState& w, GtkTextBuffer* buffer) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  connect_signal<void, GtkTextBuffer*, GtkTextIter*, char*, int>(
      buffer, "insert-text", [weak](GtkTextBuffer* b, GtkTextIter* at, char*, int) {
        with_window(weak, [&](WindowState& x) { guard_insert_text(x, b, at); });
      });
  connect_signal<void, GtkTextBuffer*, GtkTextIter*, GtkTextMark*>(
      buffer, "mark-set", [weak](GtkTextBuffer* b, GtkTextIter* at, GtkTextMark* mark) {
        with_window(weak, [&](WindowState& x) { on_mark_set(x, b, at, mark); });
      });
  connect_signal<void, GtkTextBuffer*, GtkTextIter*, GtkTextIter*>(
      buffer, "delete-range", [weak](GtkTextBuffer* b, GtkTextIter* s, GtkTextIter* e) {
        with_window(weak, [&](WindowState& x) { guard_delete_range(x, b, s, e); });
      });
}

void guard_insert_text(WindowState& w, GtkTextBuffer* buffer, const GtkTextIter* location) {
  const auto region = edit_region(w, buffer);
  if (!region) return;
  const std::int32_t at = gtk_text_iter_get_offset(location);
  // Both ends count as inside, so an empty region still takes text and an edit can grow at its
  // end.
  if (at >= region->first && at <= region->second) return;
  w.edit_refused_at = g_get_monotonic_time();
  g_signal_stop_emission_by_name(buffer, "insert-text");
}

void on_mark_set(WindowState& w, GtkTextBuffer* buffer, const GtkTextIter* location, GtkTextMark* mark) {
  if (mark != gtk_text_buffer_get_insert(buffer) && mark != gtk_text_buffer_get_selection_bound(buffer)) return;
  const auto region = edit_region(w, buffer);
  if (!region) return;
  const std::int32_t at = gtk_text_iter_get_offset(location);
  if (at >= region->first && at <= region->second) return;
  GtkTextIter clamped;
  gtk_text_buffer_get_iter_at_offset(buffer, &clamped, std::clamp(at, region->first, region->second));
  // This emits mark-set again; the clamped offset passes the test above, so the handler settles
  // after one more call.
  gtk_text_buffer_move_mark(buffer, mark, &clamped);
}

void guard_delete_range(WindowState& w, GtkTextBuffer* buffer, const GtkTextIter* start, const GtkTextIter* end) {
  const auto region = edit_region(w, buffer);
  if (!region) return;
  // Zero means no insertion was refused yet; times are in microseconds.
  const bool held = w.edit_refused_at != 0 && g_get_monotonic_time() - w.edit_refused_at < DELETE_HOLD_US;
  const std::int32_t s = std::min(gtk_text_iter_get_offset(start), gtk_text_iter_get_offset(end));
  const std::int32_t e = std::max(gtk_text_iter_get_offset(start), gtk_text_iter_get_offset(end));
  if (held || s < region->first || e > region->second) g_signal_stop_emission_by_name(buffer, "delete-range");
}

}  // namespace vesk
