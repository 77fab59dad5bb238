/*
 * Turns pointer events in widget coordinates into actions on the note. on_click waits for loading
 * to finish and then sends the button to history or to handle_click. That deals with whatever lies
 * over the note first, then a running edit, and only then looks up the character under the pointer
 * and the task, link, fold or block it belongs to. `click_acted` carries over from the first press
 * of a double click to the second. on_motion uses the same lookups, so the pointer's shape agrees
 * with what a click would do.
 */
#include "app/window/input/clicks.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/window/document/history.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/status.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/selection.hpp"
#include "app/window/editing/tasks.hpp"
#include "app/window/reading/link_actions.hpp"
#include "app/window/settings/settings_page.hpp"
#include "app/window/switcher/switcher.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

std::pair<int, int> to_buffer(WindowState& w, double x, double y) {
  int bx = 0, by = 0;
  gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(w.view), GTK_TEXT_WINDOW_WIDGET, click_coordinate(x),
                                        click_coordinate(y), &bx, &by);
  return {bx, by};
}

std::optional<GtkTextIter> iter_at(WindowState& w, double x, double y) {
  const auto [bx, by] = to_buffer(w, x, y);
  GtkTextIter it;
  if (!gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(w.view), &it, bx, by)) return std::nullopt;
  return it;
}

// GTK's range test leaves out the end, so the end is compared separately. Without that, a click
// right after the last character, or in an empty region, would count as outside.
bool inside_edit_region(WindowState& w, const GtkTextIter& it) {
  const auto& edit = view_private(w.view).edit;
  if (!edit) return false;
  GtkTextIter s, e;
  gtk_text_buffer_get_iter_at_mark(buffer_of(w), &s, edit->start.get());
  gtk_text_buffer_get_iter_at_mark(buffer_of(w), &e, edit->end.get());
  return gtk_text_iter_in_range(&it, &s, &e) || gtk_text_iter_equal(&it, &e);
}

// A click over no text does nothing. One on text outside the region moves the edit to the block
// there, or ends it when no block holds that offset.
void click_while_editing(WindowState& w, double x, double y) {
  const auto it = iter_at(w, x, y);
  if (!it) return;
  if (w.edit->whole_file || inside_edit_region(w, *it)) return;  // the text view places the cursor
  const std::int32_t offset = gtk_text_iter_get_offset(&*it);
  const auto block = block_at_offset(w.view, offset);
  if (!block) {
    leave_editing(w);
    return;
  }
  move_edit_to_click(w, *block, offset);
}

// What the text view does itself with a press while editing: the caret goes
// to the character clicked.
void place_caret_at(WindowState& w, double x, double y) {
  if (!w.edit) return;
  if (const auto it = iter_at(w, x, y)) gtk_text_buffer_place_cursor(buffer_of(w), &*it);
}

}  // namespace

std::int32_t click_coordinate(double v) {
  // NaN passes through clamp unchanged, and converting it to an integer is undefined, so it is
  // caught first.
  if (std::isnan(v)) return 0;
  // Clamped before the cast, since an out-of-range conversion is undefined as well: 12.9 gives 12,
  // -3.7 gives -3 and 1e12 gives 2147483647.
  return static_cast<std::int32_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void on_click(WindowState& w, guint button, int n_press, double x, double y, bool place_caret) {
  // A click finds blocks and links: during a long load it waits for the rest
  // of the note, which goes on coming in pieces, and acts once it is in.
  when_loaded(w, [button, n_press, x, y, place_caret](WindowState& win) {
    if (button == 1) {
      if (place_caret) place_caret_at(win, x, y);
      handle_click(win, n_press, x, y);
    } else if (button == 8) {
      go_back(win);
    } else if (button == 9) {
      go_forward(win);
    }
  });
}

std::optional<std::int32_t> glyph_hit(WindowState& w, double x, double y) {
  const auto [bx, by] = to_buffer(w, x, y);
  GtkTextIter it;
  if (!gtk_text_view_get_iter_at_position(GTK_TEXT_VIEW(w.view), &it, nullptr, bx, by)) return std::nullopt;
  GdkRectangle r;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &it, &r);
  // Two pixels of slack on each side, and a width of at least 8 so that very narrow characters can
  // still be hit. A character at x 100 that is 5 wide accepts 98 to 110.
  if (bx < r.x - 2 || bx > r.x + std::max(r.width, 8) + 2) return std::nullopt;
  return gtk_text_iter_get_offset(&it);
}

std::optional<std::size_t> task_at_offset(WindowState& w, std::int32_t offset) {
  const auto& tasks = w.doc.rendered.tasks;
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (tasks[i].buffer_offset <= offset && offset < tasks[i].buffer_offset + 3) return i;
  return std::nullopt;
}

std::optional<std::size_t> fold_title_at(WindowState& w, std::int32_t offset) {
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer_of(w), &at, offset);
  const int line = gtk_text_iter_get_line(&at);
  const auto& folds = w.doc.rendered.folds;
  for (std::size_t i = 0; i < folds.size(); ++i) {
    GtkTextIter title;
    gtk_text_buffer_get_iter_at_offset(buffer_of(w), &title, folds[i].title_offset);
    // Lines are compared, not offsets, so a click anywhere along the title counts. If two folds
    // had titles on one line, the first would win.
    if (gtk_text_iter_get_line(&title) == line) return i;
  }
  return std::nullopt;
}

void handle_click(WindowState& w, int n_press, double x, double y) {
  // The order matters from here on: a click meant for the switcher, the settings page or the edit
  // must not reach the note's links and tasks.
  if (gtk_widget_get_visible(GTK_WIDGET(w.switcher))) {
    close_switcher(w);
    return;
  }
  // The page covers the note: the click only puts it away.
  if (settings_shown(w)) {
    close_settings(w);
    return;
  }
  if (w.edit) {
    click_while_editing(w, x, y);
    return;
  }
  if (w.doc.selection_anchor) clear_selection(w);
  const auto offset = glyph_hit(w, x, y);
  if (!offset) return;
  if (n_press == 2) {
    // The first press already ticked a task, followed a link or moved a fold. The second is
    // swallowed, so that a quick double click there does not also open the editor.
    if (w.click_acted) {
      w.click_acted = false;
      return;
    }
    edit_at_offset(w, *offset);
    return;
  }
  w.click_acted = false;
  if (gtk_text_buffer_get_has_selection(buffer_of(w))) return;  // the end of a drag
  // The narrowest target is tried first. A link inside a fold's title opens the link, and the fold
  // moves only when neither a box nor a link was hit.
  if (const auto task = task_at_offset(w, *offset)) {
    w.click_acted = true;
    toggle_task(w, *task);
  } else if (const auto link = link_at_offset(w, *offset)) {
    w.click_acted = true;
    open_link(w, *link);
  } else if (const auto fold = fold_title_at(w, *offset)) {
    w.click_acted = true;
    toggle_callout(w, *fold);
  } else if (const auto block = block_at_offset(w.view, *offset)) {
    select_block(w.view, *block);
    update_status(w);
  }
}

void on_motion(WindowState& w, double x, double y) {
  const char* name = "default";
  if (w.edit) {
    const auto it = iter_at(w, x, y);
    // While editing, the text cursor shows only over the edited region; elsewhere the default
    // stays, even over links.
    if (it && inside_edit_region(w, *it)) name = "text";
  } else if (const auto offset = glyph_hit(w, x, y)) {
    if (task_at_offset(w, *offset) || link_at_offset(w, *offset) || fold_title_at(w, *offset)) name = "pointer";
  }
  gtk_widget_set_cursor_from_name(GTK_WIDGET(w.view), name);
}

}  // namespace vesk
