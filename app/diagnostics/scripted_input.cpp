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

}  // namespace

// Through the same paths as real input: a long note still loading is waited
// for the same way, and the text view's own share is imitated.
void simulate_click(WindowState& w, int count, double x, double y) { on_click(w, 1, count, x, y, true); }

void simulate_key(WindowState& w, guint keyval, GdkModifierType state) {
  if (on_window_key(w, keyval, state)) return;
  // Next in line: the switcher entry's own keys.
  if (gtk_widget_get_visible(GTK_WIDGET(w.switcher))) {
    on_switcher_key(w, keyval, state);
    return;
  }
  imitate_unhandled_key(w, keyval, state, false);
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
