/*
 * Replaces the note's text and shows it again at the caret: the old text goes to the undo record
 * if there is a path, before saving; equal text changes nothing.
 */
#include "app/window/list_source.hpp"

#include "app/edit/undo.hpp"
#include "app/window/save.hpp"
#include "app/window/scroll.hpp"

namespace vesk {

void apply_list_source(WindowState& w, std::string text, std::size_t caret) {
  if (text == w.doc.source) return;
  std::string before = std::exchange(w.doc.source, text);
  if (w.doc.path) record_undo(*w.doc.path, UndoEntry{std::move(before), std::move(text), caret});
  ReadingAnchor anchor = scroll_anchor(w);
  anchor.source = caret;
  save_document(w, false);
  restore_location(w, anchor);
}

}  // namespace vesk
