/*
 * Keeps two stacks of reading places, back and forward. A step either way pops one stack and
 * pushes the present place on the other, so it can be undone by the opposite step.
 */
#include "app/window/document/history.hpp"

#include <algorithm>

#include "app/window/document/document.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/status.hpp"

namespace vesk {

namespace {

// Pops `from`, remembers the current place on `to`, and opens the popped entry.
void step_history(WindowState& w, std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to,
                  std::string_view empty_message) {
  // Asked before either stack changes, so a refused leave loses no entry.
  if (!confirm_leave(w)) return;
  if (from.empty()) {
    show_message(w, empty_message);
    return;
  }
  HistoryEntry entry = std::move(from.back());
  from.pop_back();
  if (auto here = current_location(w)) to.push_back(std::move(*here));
  open_history_entry(w, entry);
}

}  // namespace

std::optional<HistoryEntry> current_location(WindowState& w) {
  if (!w.doc.path) return std::nullopt;
  const std::int32_t top = top_offset(w);
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)), &it, top);
  GdkRectangle vis, loc;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &it, &loc);
  // The last field is the top line's distance from the view's upper edge: a line at 1200 in a view
  // scrolled to 1210 gives -10.
  return HistoryEntry{view_private(w.view).selected, *w.doc.path, top, loc.y - vis.y};
}

void push_history(WindowState& w, bool remember) {
  if (!remember) return;
  auto here = current_location(w);
  if (!here) return;
  w.doc.back.push_back(std::move(*here));
  w.doc.forward.clear();
}

void go_back(WindowState& w) { step_history(w, w.doc.back, w.doc.forward, "Nothing to go back to"); }

void go_forward(WindowState& w) { step_history(w, w.doc.forward, w.doc.back, "Nothing to go forward to"); }

void open_history_entry(WindowState& w, const HistoryEntry& entry) {
  open_document(w, entry.path, JumpTarget{JumpTarget::Offset{entry.top, entry.y}});
  const auto& p = view_private(w.view);
  // The note may have fewer blocks than when it was left: a saved block 9 of a note that now has 4
  // selects block 3.
  if (entry.block && !p.blocks.empty()) select_block(w.view, std::min(*entry.block, p.blocks.size() - 1));
  update_status(w);
}

}  // namespace vesk
