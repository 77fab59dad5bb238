#include "app/diagnostics/at_rest.hpp"

#include "app/window/scroll_hold.hpp"

namespace vesk {

bool window_at_rest(WindowState& w) {
  if (w.doc.loading || !w.doc.waiting.empty() || w.resize_timer || w.doc.rehighlight_timer) return false;
  if (w.hold_tick || w.scroll_requested || gtk_widget_get_visible(GTK_WIDGET(w.still))) return false;
  if (!w.pending_scroll) return true;
  // A hold ends at a layout; without one to come it may linger once settled.
  GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view));
  HoldTimes times = w.pending_scroll->times;
  return !vadj || !hold_continues(times, hold_clock_now(), gtk_adjustment_get_upper(vadj));
}

}  // namespace vesk
