/*
 * Turns a few facts about the window's document into the message that refuses an edit or a save,
 * or none when it may go ahead. The first check that holds gives the message, so their order
 * decides what the reader is told.
 */
#include "app/window/document/edit_refusal.hpp"

#include "app/window/document/status.hpp"

namespace vesk {

std::optional<std::string_view> edit_refusal(const EditableFacts& facts, bool notes_only) {
  if (facts.kind.kind == DocumentKind::Kind::None) return "Nothing to edit";
  // Text piped in has no file to write back to.
  if (!facts.has_path) return "stdin can't be edited";
  // Must come before the readable test: open_document clears readable for a partial text too,
  // which would then be reported as a file that couldn't be read.
  if (facts.partial) return "Only its start is shown, so it can't be edited";
  if (!facts.readable) return "This file couldn't be read, so it can't be edited";
  if (notes_only && !facts.kind.is_note()) return "That works in notes";
  return std::nullopt;
}

std::optional<std::string_view> save_refusal(const EditableFacts& facts) {
  if (facts.kind.kind == DocumentKind::Kind::None) return "Nothing to save";
  if (!facts.has_path) return "Nothing was saved \u00b7 stdin has no file";
  if (facts.partial) return "Nothing was saved \u00b7 only its start is shown";
  if (!facts.readable) return "Nothing was saved \u00b7 this file couldn't be read";
  return std::nullopt;
}

std::optional<std::string_view> edit_refusal(const WindowState& w, bool notes_only) {
  return edit_refusal(EditableFacts{w.doc.kind, w.doc.path.has_value(), w.doc.readable,
                                    w.doc.partial_banner.has_value()}, notes_only);
}

bool may_edit(WindowState& w, bool notes_only) {
  const auto refusal = edit_refusal(w, notes_only);
  if (refusal) show_message(w, *refusal, MESSAGE_MS);
  return !refusal;
}

}  // namespace vesk
