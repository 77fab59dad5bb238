/*
 * Flips the wrapping and focus flags held in the document and view state and applies them to the
 * widgets at once, while zoom goes to an application action.
 */
#include "app/window/document/view_modes.hpp"

#include "app/view/vesk_view.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/status.hpp"

namespace vesk {

void toggle_wrap(WindowState& w) {
  w.doc.wrap = !w.doc.wrap;
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w.view), w.doc.wrap ? GTK_WRAP_CHAR : GTK_WRAP_NONE);
  // Only unwrapped lines can run past the view's width and need the bar.
  g_object_set(w.scroller, "hscrollbar-policy", w.doc.wrap ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC, nullptr);
}

void toggle_focus_mode(WindowState& w) {
  auto& p = view_private(w.view);
  p.focus_mode = !p.focus_mode;
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
  if (p.focus_mode && p.selected) scroll_to_block(w, *p.selected);
  update_status(w);
}

void activate_zoom(WindowState& w, int step) {
  gtk_widget_activate_action_variant(GTK_WIDGET(w.window), "app.zoom", g_variant_new_int32(step));
}

}  // namespace vesk
