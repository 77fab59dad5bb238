/*
 * Replaces a document's source text, then records undo, saves and brings the view up to date.
 * apply_source has a short path for notes where only task boxes differ, which updates those boxes
 * in place; other changes measure the changed block first and go through restore_location.
 * undo_redo sends its text down the same road with recording off.
 */
#include "app/window/editing/apply_source.hpp"

#include <algorithm>

#include "app/edit/undo.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "app/window/editing/tasks.hpp"

namespace vesk {

// Compares byte by byte, and each differing byte must be the state character of a known task. From
// "- [ ] a" to "- [x] a" only byte 3 differs; with a task at offset 3 the result is (0, true).
// Changing 'x' to 'X' also counts, as ticked.
std::optional<std::vector<TaskChange>> task_only_changes(std::string_view before, std::string_view after,
                                                         const std::vector<TaskMark>& tasks) {
  if (before.size() != after.size() || tasks.empty()) return std::nullopt;
  std::vector<TaskChange> changes;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    // Tasks come in source order.
    const auto box = std::lower_bound(tasks.begin(), tasks.end(), i,
                                      [](const TaskMark& t, std::size_t at) { return t.source_offset < at; });
    const char c = after[i];
    if (box == tasks.end() || box->source_offset != i || (c != ' ' && c != 'x' && c != 'X')) return std::nullopt;
    changes.emplace_back(static_cast<std::size_t>(box - tasks.begin()), c != ' ');
  }
  return changes;
}

namespace {

// Call this after the new text is in w.doc.source, because the undo entry takes its "after" side
// from there.
void record_change(WindowState& w, const std::string& before, std::size_t caret, bool record) {
  if (record && w.doc.path) record_undo(*w.doc.path, UndoEntry{before, w.doc.source, caret});
}

// Where the changed block sits on screen, so the re-render can keep it there.
ReadingAnchor change_anchor(WindowState& w, std::size_t caret) {
  ReadingAnchor a;
  a.source = caret;
  const auto& blocks = w.doc.rendered.blocks;
  // Takes the first block ending past the caret, so a caret in the gap between two blocks picks
  // the later one. Past the last block the anchor carries only the source offset.
  const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.source_end > caret; });
  if (it == blocks.end()) return a;
  const auto iters = block_iters(w.view, static_cast<std::size_t>(it - blocks.begin()));
  if (!iters) return a;
  // Measured at the line's top, as the re-render holds it.
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  int y = 0, height = 0;
  gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(w.view), &iters->first, &y, &height);
  a.dy = y - vis.y;
  a.height = height;
  a.visible = a.dy >= 0 && a.dy < vis.height;
  return a;
}

}  // namespace

void apply_source(WindowState& w, std::string text, std::size_t caret, bool record) {
  if (!w.edit && w.doc.kind.is_note()) {
    // Equal texts give an empty list, which takes the full path below.
    if (auto changes = task_only_changes(w.doc.source, text, w.doc.rendered.tasks); changes && !changes->empty()) {
      std::string before = std::exchange(w.doc.source, std::move(text));
      record_change(w, before, caret, record);
      apply_task_states(w, *changes);
      save_document(w, false);
      return;
    }
  }
  // Must come before the swap: it relies on the blocks and layout of the old text.
  const ReadingAnchor anchor = change_anchor(w, caret);
  std::string before = std::exchange(w.doc.source, std::move(text));
  record_change(w, before, caret, record);
  save_document(w, false);
  restore_location(w, anchor);
}

void undo_redo(WindowState& w, bool undo) {
  if (!may_edit(w, false)) return;
  auto step = apply_undo_step(*w.doc.path, w.doc.source, !w.doc.kind.is_note(), undo);
  if (!step) {
    show_message(w, step.error(), MESSAGE_MS);
    return;
  }
  // The step already belongs to the undo history, so recording it would add the undo itself as a
  // new change.
  apply_source(w, std::move(step->text), step->caret, false);
  show_message(w, undo ? "Undone" : "Redone", MESSAGE_MS);
}

}  // namespace vesk
