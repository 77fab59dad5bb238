#include "app/diagnostics/scripted_input.hpp"

#include "app/window/document/jump.hpp"
#include "app/window/input/clicks.hpp"
#include "app/window/input/keys.hpp"
#include "app/window/switcher/switcher.hpp"

namespace vesk {

namespace {

std::string y_of(WindowState& w, const GtkTextIter* it, int top) {
  GdkRectangle loc;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), it, &loc);
  return std::to_string(loc.y - top);
}

void move_cursor(WindowState& w, GtkMovementStep step, int count, bool extend) {
  g_signal_emit_by_name(w.view, "move-cursor", step, count, extend);
}

}  // namespace

void simulate_click(WindowState& w, int count, double x, double y) {
  if (w.edit || count == 1) {
    int bx = 0, by = 0;
    gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(w.view), GTK_TEXT_WINDOW_WIDGET, click_coordinate(x), click_coordinate(y),
                                          &bx, &by);
    GtkTextIter it;
    if (gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(w.view), &it, bx, by) && w.edit)
      gtk_text_buffer_place_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)), &it);
  }
  handle_click(w, count, x, y);
}

void simulate_key(WindowState& w, guint keyval, GdkModifierType state) {
  if (on_window_key(w, keyval, state)) return;
  // Next in line: the switcher entry's own keys.
  if (gtk_widget_get_visible(GTK_WIDGET(w.switcher))) {
    on_switcher_key(w, keyval, state);
    return;
  }
  if (!w.edit) return;
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view));
  switch (keyval) {
    case GDK_KEY_BackSpace:
      g_signal_emit_by_name(w.view, "backspace");
      break;
    case GDK_KEY_Return:
      gtk_text_buffer_insert_interactive_at_cursor(buffer, "\n", 1, TRUE);
      break;
    case GDK_KEY_Home:
      move_cursor(w, GTK_MOVEMENT_DISPLAY_LINE_ENDS, -1, shift);
      break;
    case GDK_KEY_End:
      move_cursor(w, GTK_MOVEMENT_DISPLAY_LINE_ENDS, 1, shift);
      break;
    case GDK_KEY_Left:
      move_cursor(w, GTK_MOVEMENT_LOGICAL_POSITIONS, -1, shift);
      break;
    case GDK_KEY_Right:
      move_cursor(w, GTK_MOVEMENT_LOGICAL_POSITIONS, 1, shift);
      break;
    case GDK_KEY_Up:
      move_cursor(w, GTK_MOVEMENT_DISPLAY_LINES, -1, shift);
      break;
    case GDK_KEY_Down:
      move_cursor(w, GTK_MOVEMENT_DISPLAY_LINES, 1, shift);
      break;
    default:
      break;
  }
}

std::string scroll_report(WindowState& w) {
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  const auto& p = view_private(w.view);
  std::string first = "-", current = "-", edit = "-";
  const std::int32_t top = top_offset(w);
  for (std::size_t i = 0; i < p.blocks.size(); ++i) {
    auto it = block_iters(w.view, i);
    if (it && gtk_text_iter_get_offset(&it->first) >= top) {
      first = "#" + std::to_string(i) + " y=" + y_of(w, &it->first, vis.y);
      break;
    }
  }
  if (p.selected) {
    if (auto it = block_iters(w.view, *p.selected))
      current = "#" + std::to_string(*p.selected) + " y=" + y_of(w, &it->first, vis.y);
  }
  if (p.edit) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_mark(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)), &it, p.edit->start.get());
    edit = "y=" + y_of(w, &it, vis.y);
  }
  return "scroll " + std::to_string(vis.y) + " \u00b7 first " + first + " \u00b7 current " + current + " \u00b7 edit " + edit;
}

}  // namespace vesk
