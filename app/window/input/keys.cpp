/*
 * Sends a key press to the one part of the window that should act on it. on_key_pressed hands it
 * to on_window_key, which asks in a fixed order: open switcher, settings, find bar, the queue of a
 * loading document, completion popup, running edit, then the selection and reading maps. The first
 * to take the key ends the walk with true. Queued keys come back through replay_key, which repeats
 * the walk and then does the text view's part by hand. pending_g carries a "g" from one key to the
 * next.
 */
#include "app/window/input/keys.hpp"

#include <algorithm>

#include "app/window/document/document.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "app/window/document/view_modes.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/completion_popup.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/edit_keys.hpp"
#include "app/window/editing/selection.hpp"
#include "app/window/editing/tasks.hpp"
#include "app/window/input/key_map.hpp"
#include "app/window/reading/find.hpp"
#include "app/window/reading/link_actions.hpp"
#include "app/window/settings/settings_page.hpp"
#include "app/window/switcher/switcher.hpp"

namespace vesk {

namespace {

bool has_focus_within(GtkWindow* window, GtkWidget* ancestor) {
  GtkWidget* focus = gtk_window_get_focus(window);
  // gtk_widget_is_ancestor is false for the widget itself, so that case is compared apart. A
  // window without focus gives false.
  return focus && (focus == ancestor || gtk_widget_is_ancestor(focus, ancestor));
}

void focus_entry_keeping_text(GtkEntry* entry) {
  // A normal focus grab selects the entry's text, and the next typed letter would replace it.
  gtk_entry_grab_focus_without_selecting(entry);
}

void close_find_bar(WindowState& w) {
  // An empty query finds nothing, which takes the marks of the last search off the text; the
  // entry's own text stays.
  find_in_note(w, "");
  gtk_widget_set_visible(GTK_WIDGET(w.find_entry), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(w.find_prompt), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(w.message_label), TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
  update_status(w);
}

bool on_selection_key(WindowState& w, guint key) {
  switch (selection_action(key)) {
    case SelectionAction::Delete:
      delete_selected_blocks(w);
      return true;
    case SelectionAction::Edit:
      edit_selected_blocks(w);
      return true;
    case SelectionAction::ToggleTasks:
      toggle_selected_tasks(w);
      return true;
    case SelectionAction::Copy:
      copy_selected_blocks(w);
      return true;
    case SelectionAction::Clear:
      clear_selection(w);
      return true;
    case SelectionAction::None:
      break;
  }
  // False lets on_window_key try the same key in the reading map.
  return false;
}

void escape_reading(WindowState& w) {
  // One Escape does one thing: in focus mode it only leaves that mode, and the match marks stay
  // until the next Escape.
  if (view_private(w.view).focus_mode)
    toggle_focus_mode(w);
  else
    find_in_note(w, "");
}

// Runs the action; false when the key is not one of this map's.
bool apply_reading_action(WindowState& w, ReadingAction action) {
  using A = ReadingAction;
  // An action counts as handled even when it changes nothing: step_match without matches just
  // returns, yet the key is not passed on.
  switch (action) {
    case A::None: return false;
    case A::ShowSettings: show_settings(w); break;
    case A::ZoomIn: activate_zoom(w, 1); break;
    case A::ZoomOut: activate_zoom(w, -1); break;
    case A::ZoomReset: activate_zoom(w, 0); break;
    case A::SwitcherEverything: open_switcher(w, SwitcherMode::Everything); break;
    case A::SwitcherNotes: open_switcher(w, SwitcherMode::Notes); break;
    case A::SwitcherHeadings: open_switcher(w, SwitcherMode::Headings); break;
    case A::Save: save_now(w); break;
    case A::Undo: undo_redo(w, true); break;
    case A::Redo: undo_redo(w, false); break;
    case A::Back: go_back(w); break;
    case A::Forward: go_forward(w); break;
    case A::EditNoteSource: edit_note_source(w); break;
    case A::MoveItemDown: move_list_item(w, 0); break;
    case A::MoveItemUp: move_list_item(w, 1); break;
    case A::NextBlock: move_block_cursor(w, 1); break;
    case A::PreviousBlock: move_block_cursor(w, -1); break;
    // scroll_by leaves the scroll hold alone, so it is ended here first; scroll_pages does this
    // itself.
    case A::ScrollDown: end_scroll_hold(w); scroll_by(w.scroller, LINE_SCROLL_PX); break;
    case A::ScrollUp: end_scroll_hold(w); scroll_by(w.scroller, -LINE_SCROLL_PX); break;
    case A::PageDown: scroll_pages(w, 1); break;
    case A::PageUp: scroll_pages(w, -1); break;
    case A::Top: go_to_edge(w, false); break;
    case A::End: go_to_edge(w, true); break;
    case A::RememberG: w.pending_g = true; break;
    case A::FollowLink: follow_block_link(w); break;
    case A::Activate: activate_block(w); break;
    case A::OpenFind: open_find_bar(w); break;
    case A::NextMatch: step_match(w, 1); break;
    case A::PreviousMatch: step_match(w, -1); break;
    case A::ToggleSelection: toggle_selection(w); break;
    case A::ToggleHideDone: toggle_hide_done(w); break;
    case A::ToggleWrap: toggle_wrap(w); break;
    case A::ToggleTask: toggle_task_here(w); break;
    case A::CopyBlock: copy_block(w); break;
    case A::EditBlock: edit_current_block(w); break;
    case A::NewBlockBelow: insert_block_below(w); break;
    case A::Reload: reload_document(w); break;
    case A::Close: gtk_window_close(GTK_WINDOW(w.window)); break;
    case A::FocusMode: toggle_focus_mode(w); break;
    case A::Escape: escape_reading(w); break;
  }
  return true;
}

}  // namespace

gboolean on_key_pressed(const std::weak_ptr<WindowState>& weak, guint key, GdkModifierType state) {
  auto w = weak.lock();
  if (!w) return FALSE;
  return on_window_key(*w, key, GdkModifierType(state & GDK_MODIFIER_MASK)) ? TRUE : FALSE;
}

namespace {

// Whether the key closes the window while reading, with nothing else waiting.
bool closes_now(WindowState& w, guint key, bool ctrl, bool alt) {
  // An earlier waiting key must run first, and in an edit or a block selection the key may mean
  // something else. pending_g is only read here; on_window_key clears it when it looks the key up
  // again.
  return w.doc.waiting.empty() && !w.edit && !block_selection(w) &&
         reading_action(key, ctrl, alt, w.pending_g, w.doc.kind.is_note()) == ReadingAction::Close;
}

}  // namespace

bool on_window_key(WindowState& w, guint key, GdkModifierType state) {
  // "q" may close the window, which drops the application's hold on it.
  const auto keep = w.shared_from_this();
  GtkWindow* window = GTK_WINDOW(w.window);
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  const bool alt = (state & GDK_ALT_MASK) != 0;
  const bool shift = (state & GDK_SHIFT_MASK) != 0;

  if (gtk_widget_get_visible(GTK_WIDGET(w.switcher))) {
    // With the focus inside, the switcher's own widgets get the key. Otherwise Escape closes it,
    // and another key only brings the focus back to the entry and is used up by that.
    if (has_focus_within(window, GTK_WIDGET(w.switcher))) return false;
    if (key == GDK_KEY_Escape)
      close_switcher(w);
    else
      focus_entry_keeping_text(w.switcher_entry);
    return true;
  }
  if (settings_shown(w)) {
    if (has_focus_within(window, GTK_WIDGET(w.settings->page))) return false;  // the page's own keys
    if (key == GDK_KEY_Escape) {
      close_settings(w);
    } else if (GtkListBoxRow* row = gtk_list_box_get_selected_row(w.settings->list)) {
      gtk_widget_grab_focus(GTK_WIDGET(row));
    } else {
      move_settings_selection(w, 0);
    }
    return true;
  }
  if (gtk_widget_get_visible(GTK_WIDGET(w.find_entry))) {
    // Unlike the switcher and the settings, an open find bar without focus holds back only Escape;
    // other keys go on to the steps below.
    if (has_focus_within(window, GTK_WIDGET(w.find_entry))) return false;
    if (key == GDK_KEY_Escape) {
      close_find_bar(w);
      return true;
    }
  }
  // Keys act on the document's blocks: during a long load they wait for the
  // rest of the note, which goes on coming in pieces, and act once it is in.
  // Closing needs none of it: with no key waiting before it, q closes now.
  if (waits_for_load(w) && !closes_now(w, key, ctrl, alt)) {
    // True is returned at once, so the focused widget does not act on the key now and again after
    // the load. The key's meaning is decided at replay, when keys queued before it may have
    // started an edit.
    when_loaded(w, [key, state](WindowState& x) { replay_key(x, key, state); });
    return true;
  }
  // Asked before the edit keys, since the next line returns for every key while an edit runs.
  if (on_completion_key(w, key, state)) return true;
  if (w.edit) return on_edit_key(w, key, state, ctrl, !ctrl && !alt && !shift);

  const bool after_g = w.pending_g;
  // Cleared before the action runs, because RememberG sets it again: clearing it afterwards would
  // lose the "g" just pressed. So the flag lasts for one key that gets this far.
  w.pending_g = false;
  bool handled = false;
  if (w.doc.kind.is_note() && !ctrl && !alt && block_selection(w)) {
    handled = on_selection_key(w, key) || on_reading_key(w, key, false, false, after_g, true);
  } else {
    handled = on_reading_key(w, key, ctrl, alt, after_g, w.doc.kind.is_note());
  }
  return handled;
}

void replay_key(WindowState& w, guint key, GdkModifierType state) {
  // The text view never saw this key, as the dispatcher reported it handled when it was queued.
  // What no map takes now is therefore acted out here.
  if (!on_window_key(w, key, state)) imitate_unhandled_key(w, key, state, true);
}

void imitate_unhandled_key(WindowState& w, guint key, GdkModifierType state, bool type_text) {
  if (!w.edit) return;
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view));
  // "move-cursor" is the signal behind the view's own cursor keys; its last argument extends the
  // selection, as Shift does.
  auto move = [&](GtkMovementStep step, int count) { g_signal_emit_by_name(w.view, "move-cursor", step, count, shift); };
  switch (key) {
    case GDK_KEY_BackSpace:
      g_signal_emit_by_name(w.view, "backspace");
      return;
    case GDK_KEY_Return:
      gtk_text_buffer_insert_interactive_at_cursor(buffer, "\n", 1, TRUE);
      return;
    // Display lines are the rows as wrapped on screen, so Home and End stop at the edge of the
    // row, not of the whole paragraph.
    case GDK_KEY_Home: move(GTK_MOVEMENT_DISPLAY_LINE_ENDS, -1); return;
    case GDK_KEY_End: move(GTK_MOVEMENT_DISPLAY_LINE_ENDS, 1); return;
    case GDK_KEY_Left: move(GTK_MOVEMENT_LOGICAL_POSITIONS, -1); return;
    case GDK_KEY_Right: move(GTK_MOVEMENT_LOGICAL_POSITIONS, 1); return;
    case GDK_KEY_Up: move(GTK_MOVEMENT_DISPLAY_LINES, -1); return;
    case GDK_KEY_Down: move(GTK_MOVEMENT_DISPLAY_LINES, 1); return;
    default:
      break;
  }
  const gunichar c = gdk_keyval_to_unicode(key);
  // A key without a character, such as F5, gives 0, which is not printable, so it ends here along
  // with ctrl and alt combinations.
  if (!type_text || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) || !g_unichar_isprint(c)) return;
  // Ended by a NUL: GTK's accessibility reads an inserted text as a string.
  char bytes[8] = {};
  // g_unichar_to_utf8 writes at most 6 bytes and no NUL, so at least two of the 8 zeros remain.
  // For "é" it returns a length of 2.
  gtk_text_buffer_insert_interactive_at_cursor(buffer, bytes, g_unichar_to_utf8(c, bytes), TRUE);
}

bool on_reading_key(WindowState& w, guint key, bool ctrl, bool alt, bool after_g, bool is_note) {
  const bool handled = apply_reading_action(w, reading_action(key, ctrl, alt, after_g, is_note));
  // Tested after the action, which may have moved the block cursor or changed the anchor. As w is
  // still read after Close, the caller must keep it alive, as on_window_key does.
  if (w.doc.selection_anchor) update_selection_marks(w);
  return handled;
}

void scroll_by(GtkScrolledWindow* scroller, double pixels) {
  GtkAdjustment* a = gtk_scrolled_window_get_vadjustment(scroller);
  const double lower = gtk_adjustment_get_lower(a);
  // The value is the top of the page, so it ends one page before the upper bound: with 1000 and a
  // page of 400, 580 + 60 stops at 600. Content shorter than a page would put the limit below
  // `lower`, which std::clamp does not allow; max prevents that.
  const double upper = std::max(lower, gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a));
  gtk_adjustment_set_value(a, std::clamp(gtk_adjustment_get_value(a) + pixels, lower, upper));
}

void scroll_pages(WindowState& w, int direction) {
  GtkAdjustment* a = gtk_scrolled_window_get_vadjustment(w.scroller);
  end_scroll_hold(w);
  // A page of 500 moves by 450, so 50 pixels of the old page stay in view.
  scroll_by(w.scroller, gtk_adjustment_get_page_size(a) * direction * PAGE_SCROLL_SHARE);
  if (!w.doc.kind.is_note()) return;
  GtkTextView* view = GTK_TEXT_VIEW(w.view);
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(view, &vis);
  // The block cursor follows the page to a point a third of the way down: a view of height 600 at
  // 900 gives y = 1100. One pixel past the margin lies within the text column.
  const int x = gtk_text_view_get_left_margin(view) + 1, y = vis.y + vis.height / 3;
  GtkTextIter it;
  // Where no text lies at that point, the start of the line at this height is taken instead.
  if (!gtk_text_view_get_iter_at_location(view, &it, x, y)) gtk_text_view_get_line_at_y(view, &it, y, nullptr);
  if (const auto block = block_at_offset(w.view, gtk_text_iter_get_offset(&it))) {
    select_block(w.view, *block);
    update_status(w);
  }
}

}  // namespace vesk
