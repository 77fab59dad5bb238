/*
 * Routes the keys of a live edit and carries out the list commands on the note's source.
 * on_edit_key tries the window-wide shortcuts first, then passes Return, arrows and Tab to a
 * helper chosen by the kind of edit; false hands the key on to the text view. Return works inside
 * the buffer, while crossing to another block and reshaping a list end the edit and resume it
 * through when_loaded, once the new rendering is there. Buffer offsets count characters and source
 * offsets count bytes, so the helpers convert wherever the two meet.
 */
#include "app/window/editing/edit_keys.hpp"

#include <algorithm>
#include <string>

#include "app/edit/edit_text.hpp"
#include "app/edit/list_ops.hpp"
#include "app/edit/note_source.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/status.hpp"
#include "app/window/document/view_modes.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/settings/settings_page.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

std::string text_between(GtkTextBuffer* buffer, const GtkTextIter& a, const GtkTextIter& b) {
  // TRUE includes text hidden by a tag; the returned string belongs to the caller and must be
  // freed.
  char* t = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  std::string out(t);
  g_free(t);
  return out;
}

GtkTextIter cursor_iter(GtkTextBuffer* buffer) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(buffer, &it, gtk_text_buffer_get_insert(buffer));
  return it;
}

bool is_block_edit(const ActiveEdit& e) { return !e.whole_file && !e.whole_note; }

// Judged by the text the edit began with, so a fence typed during the edit does not change how
// Return behaves.
bool code_like(const ActiveEdit& e) {
  if (e.whole_file) return true;
  const std::string_view t = trim_start(e.initial_text);
  return t.starts_with("```") || t.starts_with("~~~");
}

void insert_at_cursor(WindowState& w, std::string_view text) {
  GtkTextBuffer* buffer = buffer_of(w);
  gtk_text_buffer_begin_user_action(buffer);
  // The interactive insert respects editability at the cursor, and TRUE is what applies where no
  // tag decides it. The user action around it makes the insertion one undo step.
  gtk_text_buffer_insert_interactive_at_cursor(buffer, text.data(), static_cast<int>(text.size()), TRUE);
  gtk_text_buffer_end_user_action(buffer);
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(w.view), gtk_text_buffer_get_insert(buffer));
}

bool smart_return(WindowState& w) {
  GtkTextBuffer* buffer = buffer_of(w);
  const auto region = edit_region(w, buffer);
  if (!region || gtk_text_buffer_get_has_selection(buffer)) return false;
  GtkTextIter cursor = cursor_iter(buffer), line = cursor;
  gtk_text_iter_set_line_offset(&line, 0);
  const bool first_line = gtk_text_iter_get_offset(&line) <= region->first;
  // The region may begin partway into a buffer line; what stands before it is not part of the text
  // being edited.
  if (first_line) gtk_text_buffer_get_iter_at_offset(buffer, &line, region->first);
  std::string before = text_between(buffer, line, cursor);
  const ActiveEdit& edit = *w.edit;
  // The indent from the source is put in front of `before` only, not into the buffer, so the list
  // continuation is worked out with the block's nesting in view.
  if (first_line && is_block_edit(edit) && edit.origin == EditOrigin::ExistingBlock)
    before = std::string(carried_indent(w.doc.source, edit.source_start)) + before;

  if (code_like(edit)) {
    std::size_t n = 0;
    while (n < before.size() && (before[n] == ' ' || before[n] == '\t')) ++n;
    // Only the white space left of the cursor is copied: with the cursor after two of four leading
    // spaces, the new line gets two.
    insert_at_cursor(w, "\n" + before.substr(0, n));
    return true;
  }
  const ListContinuation next = continue_list(before);
  switch (next.kind) {
    case ListContinuation::Continue:
      insert_at_cursor(w, "\n" + next.text);
      return true;
    case ListContinuation::EndList: {
      // The length counts bytes at the end of `before`, but iterators step by characters, so the
      // tail is measured again: a two-byte letter is one step back.
      const std::size_t n = std::min(next.length, before.size());
      const std::string_view gone = std::string_view(before).substr(before.size() - n);
      GtkTextIter from = cursor;
      gtk_text_iter_backward_chars(&from, static_cast<int>(g_utf8_strlen(gone.data(), static_cast<gssize>(gone.size()))));
      gtk_text_buffer_begin_user_action(buffer);
      gtk_text_buffer_delete_interactive(buffer, &from, &cursor, TRUE);
      gtk_text_buffer_end_user_action(buffer);
      return true;
    }
    case ListContinuation::NotList:
      break;
  }
  return false;
}

bool cross_block_edge(WindowState& w, bool down) {
  GtkTextBuffer* buffer = buffer_of(w);
  const auto region = edit_region(w, buffer);
  GtkTextIter moved = cursor_iter(buffer);
  // The move is tried on a copy of the cursor and by display line, so a wrapped paragraph is
  // walked row by row before the block is left.
  const bool ok = down ? gtk_text_view_forward_display_line(GTK_TEXT_VIEW(w.view), &moved)
                       : gtk_text_view_backward_display_line(GTK_TEXT_VIEW(w.view), &moved);
  const std::int32_t at = gtk_text_iter_get_offset(&moved);
  if (!region || (ok && at >= region->first && at <= region->second)) return false;
  const auto selected = view_private(w.view).selected;
  // The neighbour is looked for before the edit is left; at the first or last visible block the
  // edit stays open and the text view gets the key.
  if (!selected || !next_visible_block(w.view, down, *selected)) return false;
  leave_editing(w);
  when_loaded(w, [down](WindowState& x) {  // the next block is one of the new rendering
    const auto from = view_private(x.view).selected;
    if (!from) return;
    const auto next = next_visible_block(x.view, down, *from);
    if (!next) return;
    select_block(x.view, *next);
    // The selection is read back in case select_block settled on a block other than the one asked
    // for.
    const std::size_t block = view_private(x.view).selected.value_or(*next);
    edit_block(x, block, down ? CaretPlacement::at_byte(0) : CaretPlacement::at_end());
  });
  return true;
}

// Edits block `block` with the caret on source byte `caret`.
void edit_at_source_offset(WindowState& w, std::size_t caret) {
  const auto& blocks = w.doc.rendered.blocks;
  if (blocks.empty()) return;
  // The last block that starts at or before the caret wins: with starts 0, 10 and 24, caret 15
  // gives block 1.
  std::size_t block = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].source_start <= caret) block = i;
  select_block(w.view, block);
  block = view_private(w.view).selected.value_or(block);
  const std::size_t start = blocks[block].source_start;
  const std::size_t end = std::clamp<std::size_t>(caret, start, blocks[block].source_end);
  const std::string text = block_source_text(w, block);
  // The edit shows LF line ends, so the bytes before the caret are counted again after conversion:
  // five bytes "ab\r\nc" become four, and the caret goes to byte 4.
  const std::size_t b = char_boundary_before(text, to_lf(std::string_view(w.doc.source).substr(start, end - start)).size());
  edit_block(w, block, CaretPlacement::at_byte(b));
}

enum class ListCommand { Nest, Outdent, Up, Down };

// Tab, Shift+Tab, Alt+Up and Alt+Down while editing a block: the note as it
// would be with the edit committed, reshaped, and the edit resumed on the item.
bool list_command(WindowState& w, ListCommand command) {
  GtkTextBuffer* buffer = buffer_of(w);
  const auto region = edit_region(w, buffer);
  if (!region) return false;
  GtkTextIter a, b, cursor = cursor_iter(buffer);
  gtk_text_buffer_get_iter_at_offset(buffer, &a, region->first);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, region->second);
  const std::string region_text = text_between(buffer, a, b);
  std::string caret_text = text_between(buffer, a, cursor);
  // `edited` below also starts at the first character that is no line break, so both are measured
  // from the same point.
  caret_text.erase(0, caret_text.find_first_not_of("\r\n") == std::string::npos ? caret_text.size()
                                                                              : caret_text.find_first_not_of("\r\n"));
  // An emptied or still empty block is no list item, whatever follows it.
  const std::size_t first = region_text.find_first_not_of("\r\n");
  if (first == std::string::npos) return false;
  const std::size_t last = region_text.find_last_not_of("\r\n");
  const std::string edited = apply_line_ending(std::string_view(region_text).substr(first, last + 1 - first), w.doc.crlf);
  // A new item goes into the note even when it is still as it was placed.
  ActiveEdit forced = *w.edit;
  if (forced.origin != EditOrigin::ExistingBlock) forced.initial_text = "\n";
  // This is a trial on copies: the window changes only once the list operation has succeeded, so a
  // refusal leaves the edit open with its text.
  const TextEdit applied = apply_block_edit(w.doc.source, forced, region_text, w.doc.crlf);
  // The item is the one on the caret's line, which may be below the block's first.
  const std::size_t block_end = std::min(applied.text.size(), applied.caret + edited.size());
  // In a CRLF note, a block placed at 40 with "- a\nb" before the caret gives 40 + 6 = 46, as the
  // break takes two bytes there.
  const std::size_t caret = std::min(block_end, applied.caret + apply_line_ending(caret_text, w.doc.crlf).size());

  std::string text;
  std::size_t new_caret = 0;
  if (command == ListCommand::Up || command == ListCommand::Down) {
    auto moved = shift_list_item(applied.text, caret, command == ListCommand::Up);
    if (!moved) {
      // The error's wording is the signal: this one hands the key to the text view, others are
      // shown and use the key up. The text must stay the same as in the list operations.
      if (moved.error() == "Not a list item") return false;
      show_message(w, moved.error());
      return true;
    }
    // Without an earlier line break, rfind gives npos and adding 1 wraps to 0. In "- a\n- bc"
    // caret 7 has line start 4, so the caret is put 3 bytes after the moved item's caret.
    const std::size_t line = caret == 0 ? 0 : applied.text.rfind('\n', caret - 1) + 1;
    text = std::move(moved->text);
    new_caret = std::min(text.size(), moved->caret + (caret - std::min(caret, line)));
  } else {
    auto reshaped = reshape_list_item(applied.text, caret, command == ListCommand::Nest, caret);
    if (!reshaped) {
      if (reshaped.error() == "Not a list item") return false;
      show_message(w, reshaped.error());
      return true;
    }
    text = std::move(reshaped->text);
    new_caret = reshaped->caret;
  }
  // The edit is closed before the source is replaced; `text` already holds what was typed, so
  // nothing is lost by replacing the whole note.
  commit_edit(w);
  apply_source(w, std::move(text), new_caret, true);
  // The edit goes on in the new rendering.
  when_loaded(w, [new_caret](WindowState& x) { edit_at_source_offset(x, new_caret); });
  return true;
}

// Gives the offset just after the line break that ends the content, leaving further blank lines
// behind it. If the trailing breaks start at 3, the result is 4 for LF and 5 for CRLF; with no
// break it is the end of the content. Both limits are clamped first, since substr throws on a
// start past the end.
std::size_t after_subtree_content(std::string_view source, std::size_t start, std::size_t end) {
  end = std::min(end, source.size());
  start = std::min(start, end);
  std::size_t at = start + trailing_breaks_start(source.substr(start, end - start));
  if (at < end && source[at] == '\r' && at + 1 < end && source[at + 1] == '\n') return at + 2;
  if (at < end && source[at] == '\n') return at + 1;
  return at;
}

// GDK key values of ASCII letters equal their character codes, so this is case-sensitive: 'p' does
// not match GDK_KEY_P.
bool ctrl_letter(guint key, char letter) { return key == static_cast<guint>(letter); }

}  // namespace

// Needs a live edit, as w.edit is read without a check.
bool on_edit_key(WindowState& w, guint key, GdkModifierType state, bool ctrl, bool plain) {
  const bool alt = (state & GDK_ALT_MASK) != 0;
  if (ctrl && (key == GDK_KEY_k || key == GDK_KEY_K)) {
    // The edit is left before the switcher, the settings or the history take over, since they can
    // change what the view shows.
    leave_editing(w);
    w.hooks.open_switcher(w, false);
    return true;
  }
  if (ctrl && ctrl_letter(key, 'p')) {
    leave_editing(w);
    w.hooks.open_switcher(w, true);
    return true;
  }
  if (ctrl && key == GDK_KEY_comma) {
    leave_editing(w);
    show_settings(w);
    return true;
  }
  if ((ctrl && ctrl_letter(key, 'i')) || (alt && key == GDK_KEY_Right)) {
    leave_editing(w);
    go_forward(w);
    return true;
  }
  if ((ctrl && ctrl_letter(key, 'o')) || (alt && key == GDK_KEY_Left)) {
    leave_editing(w);
    go_back(w);
    return true;
  }
  if (ctrl && ctrl_letter(key, 's')) {
    save_now(w);
    return true;
  }
  if (ctrl && ctrl_letter(key, 'e')) {
    if (w.edit->whole_note)
      leave_editing(w);
    else
      edit_note_source(w);
    return true;
  }
  // GDK_KEY_equal is the plus key without Shift on many layouts.
  if (ctrl && (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add)) {
    activate_zoom(w, 1);
    return true;
  }
  if (ctrl && (key == GDK_KEY_minus || key == GDK_KEY_KP_Subtract)) {
    activate_zoom(w, -1);
    return true;
  }
  if (ctrl && (key == GDK_KEY_0 || key == GDK_KEY_KP_0)) {
    activate_zoom(w, 0);
    return true;
  }
  if (key == GDK_KEY_Escape) {
    leave_editing(w);
    return true;
  }
  // Every branch above returns, so the reference is taken only while the edit still stands; the
  // helpers below may end it, and it is not used after them.
  const ActiveEdit& edit = *w.edit;
  if (plain && (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter)) return smart_return(w);
  // In a new block, or a whole-note or whole-file edit, the arrows fall through to the text view.
  if (plain && (key == GDK_KEY_Up || key == GDK_KEY_Down) && is_block_edit(edit) &&
      edit.origin == EditOrigin::ExistingBlock)
    return cross_block_edge(w, key == GDK_KEY_Down);
  if (!is_block_edit(edit)) return false;
  if (alt && (key == GDK_KEY_Up || key == GDK_KEY_Down))
    return list_command(w, key == GDK_KEY_Up ? ListCommand::Up : ListCommand::Down);
  if (plain && key == GDK_KEY_Tab) return list_command(w, ListCommand::Nest);
  // Shift+Tab usually arrives as this key value of its own, so `plain` is not asked for.
  if (key == GDK_KEY_ISO_Left_Tab) return list_command(w, ListCommand::Outdent);
  return false;
}

// Adds an empty line to the buffer and starts an edit there; the source itself is not touched
// here. With no selected block the line goes at the end of the note.
void insert_block_below(WindowState& w) {
  if (w.edit) return;
  if (!may_edit(w, true)) return;
  GtkTextBuffer* buffer = buffer_of(w);
  const auto& blocks = w.doc.rendered.blocks;
  const auto selected = view_private(w.view).selected;
  const std::int32_t buffer_end = gtk_text_buffer_get_char_count(buffer);
  std::int32_t point = buffer_end;
  std::size_t source_at = w.doc.source.size();
  NewBlockPlan plan;
  if (selected && *selected < blocks.size()) {
    const Block& b = blocks[*selected];
    std::string_view first = std::string_view(w.doc.source).substr(b.source_start, b.source_end - b.source_start);
    // Only the block's first line, without its CR, decides what kind of block follows.
    first = first.substr(0, first.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    plan = plan_new_block(first, b.front_matter != 0, carried_indent(w.doc.source, b.source_start));
    // One past the subtree's end steps over its line break; the minimum keeps the point inside the
    // buffer after the last block.
    point = std::min(b.subtree_buffer_end + 1, buffer_end);
    source_at = b.subtree_source_end;
    // A new item goes right after the last line of the subtree, not after
    // the blank lines that close the list: there it would make the list
    // loose and pull the next paragraph into the item.
    if (plan.list_item) source_at = after_subtree_content(w.doc.source, b.source_start, source_at);
  }
  // Marks the insertions below as the program's own rather than typing; it is cleared again before
  // the edit begins.
  w.suppress_changed = true;
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, point);
  // The new line must stand by itself. In a 20-character buffer without a final break, point 20
  // gets a break first and the edit starts at 21.
  if (!gtk_text_iter_starts_line(&it)) {
    gtk_text_buffer_insert(buffer, &it, "\n", 1);
    ++point;
  }
  gtk_text_buffer_get_iter_at_offset(buffer, &it, point);
  gtk_text_buffer_insert(buffer, &it, "\n", 1);
  GtkTextIter p, q;
  gtk_text_buffer_get_iter_at_offset(buffer, &p, point);
  gtk_text_buffer_get_iter_at_offset(buffer, &q, point + 1);
  // Text inserted inside a tagged range takes on its tags, so the neighbour's styling is removed
  // first.
  gtk_text_buffer_remove_all_tags(buffer, &p, &q);
  gtk_text_buffer_apply_tag(buffer, lookup_tag(*w.tags, "body"), &p, &q);
  // The following block's marks stay with it, below the new line.
  GSList* marks = gtk_text_iter_get_marks(&p);
  for (GSList* m = marks; m; m = m->next) gtk_text_buffer_move_mark(buffer, GTK_TEXT_MARK(m->data), &q);
  // Only the list is freed; the marks belong to the buffer.
  g_slist_free(marks);
  w.suppress_changed = false;
  // The region and the source span are both empty, so the new text goes in at source_at and
  // replaces nothing.
  begin_block_edit(w, point, point, plan.initial_text, source_at, source_at, "",
                   plan.list_item ? EditOrigin::NewListItem : EditOrigin::NewBlock, std::nullopt);
}

// Works straight on the stored source, with no typed text to fold in, and shows every refusal,
// including the one list_command passes over.
void move_list_item(WindowState& w, int direction) {
  if (!may_edit(w, true)) return;
  const auto selected = view_private(w.view).selected;
  if (!selected || *selected >= w.doc.rendered.blocks.size()) return;
  auto moved = shift_list_item(w.doc.source, w.doc.rendered.blocks[*selected].source_start, direction == 1);
  if (!moved) {
    show_message(w, moved.error());
    return;
  }
  apply_source(w, std::move(moved->text), moved->caret, true);
}

}  // namespace vesk
