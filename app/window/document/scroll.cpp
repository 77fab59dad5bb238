#include "app/window/document/scroll.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "app/gobj.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/scroll_hold.hpp"
#include "app/window/document/status.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

GdkRectangle visible(WindowState& w) {
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  return vis;
}

// Anchors are measured at their line's top, as the hold puts them back; the
// top of the first character would add the line's space above.
void fill_anchor(WindowState& w, const GtkTextIter* it, ReadingAnchor& a) {
  const GdkRectangle vis = visible(w);
  int y = 0, height = 0;
  gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(w.view), it, &y, &height);
  GdkRectangle loc;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), it, &loc);
  a.dy = y - vis.y;
  // A block whose first line is cut by the top edge is still the one read.
  a.visible = a.dy + height > 0 && a.dy < vis.height;
  a.height = loc.height;
}

// A mark of a buffer the view no longer shows is not scrolled to.
bool mark_in_view(WindowState& w, GtkTextMark* mark) {
  return mark && !gtk_text_mark_get_deleted(mark) && gtk_text_mark_get_buffer(mark) == buffer_of(w);
}

void scroll_now(WindowState& w, GtkTextMark* mark, bool use_align, double yalign) {
  if (!mark_in_view(w, mark)) return;
  const GdkRectangle vis = visible(w);
  const double width = vis.width < 2 ? 1 : vis.width;
  const double xalign =
      std::clamp((gtk_text_view_get_left_margin(GTK_TEXT_VIEW(w.view)) - vis.x) / width, 0.0, 1.0);
  gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(w.view), mark, 0, use_align, xalign, yalign);
}

}  // namespace

double anchor_yalign(const ReadingAnchor& a, std::int32_t visible_height) {
  if (!a.visible || a.height >= visible_height) return 0.25;
  return std::clamp(static_cast<double>(a.dy) / (visible_height - a.height), 0.0, 1.0);
}

ReadingAnchor scroll_anchor(WindowState& w) {
  ReadingAnchor a;
  const std::int32_t top = top_offset(w);
  GtkTextBuffer* buffer = buffer_of(w);
  if (w.doc.kind.is_note() || w.doc.kind.kind == DocumentKind::Kind::None) {
    const auto& blocks = w.doc.rendered.blocks;
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.buffer_start >= top; });
    if (it == blocks.end()) {
      a.source = w.doc.source.size();
      return a;
    }
    a.source = it->source_start;
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, it->buffer_start);
    fill_anchor(w, &at, a);
    return a;
  }
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, top);
  gtk_text_iter_set_line_offset(&at, 0);
  a.source = line_start_offset(w.doc.source, static_cast<std::uint64_t>(gtk_text_iter_get_line(&at)) + 1);
  fill_anchor(w, &at, a);
  return a;
}

std::optional<ReadingAnchor> held_place(WindowState& w) {
  if (!w.pending_scroll || !w.pending_scroll->line_top || !w.doc.kind.is_note()) return std::nullopt;
  const PendingScroll& hold = *w.pending_scroll;
  GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view));
  // A hold that saw no layout for a while has done its work, and the reader
  // may have moved since (a scroll bar drag does not end it).
  HoldTimes times = hold.times;
  if (!vadj || !mark_in_view(w, hold.mark.get()) ||
      !hold_continues(times, hold_clock_now(), gtk_adjustment_get_upper(vadj)))
    return std::nullopt;
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(buffer_of(w), &it, hold.mark.get());
  const std::int32_t offset = gtk_text_iter_get_offset(&it);
  const auto& blocks = w.doc.rendered.blocks;
  const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.buffer_start == offset; });
  if (block == blocks.end()) return std::nullopt;
  ReadingAnchor a;
  a.source = block->source_start;
  a.visible = true;
  a.dy = hold.y;
  GdkRectangle loc;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &it, &loc);
  a.height = loc.height;
  return a;
}

void restore_location(WindowState& w, const ReadingAnchor& a) {
  const bool patched = render_document(w);
  return_when_loaded(w, a, patched, true);
}

void return_to_anchor(WindowState& w, const ReadingAnchor& a, bool patched, bool select) {
  GtkTextBuffer* buffer = buffer_of(w);
  std::int32_t offset = 0;
  if (w.doc.kind.is_code()) {
    const std::string_view source = w.doc.source;
    const auto n = std::count(source.begin(), source.begin() + static_cast<long>(std::min<std::uint64_t>(a.source, source.size())), '\n');
    if (n < gtk_text_buffer_get_line_count(buffer)) {
      GtkTextIter it;
      gtk_text_buffer_get_iter_at_line(buffer, &it, static_cast<int>(n));
      offset = gtk_text_iter_get_offset(&it);
    }
  } else {
    const auto& blocks = w.doc.rendered.blocks;
    if (!blocks.empty()) {
      std::size_t b = blocks.size() - 1;
      for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].source_end > a.source) {
          b = i;
          break;
        }
      offset = blocks[b].buffer_start;
      if (select) select_block(w.view, visible_block_near(w, b));
    }
  }
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
  if (patched) {
    if (a.visible) {
      MarkRef mark = set_scroll_mark(buffer, &it);
      hold_scroll(w, mark.get(), a.dy, true);
    }
  } else {
    MarkRef mark = set_scroll_mark(buffer, &it);
    scroll_to_mark_when_mapped(w, mark.get(), true, anchor_yalign(a, visible(w).height));
    // The alignment lands near; the hold puts the line exactly back once GTK
    // has measured the lines above it.
    if (a.visible) hold_scroll_when_mapped(w, mark.get(), a.dy, true);
  }
  update_status(w);
}

namespace {

// The y of a held spot relative to the visible top, measured the way it was
// remembered: its line's top, or its character's top.
int held_y(WindowState& w, const PendingScroll& hold, const GdkRectangle& vis) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(gtk_text_mark_get_buffer(hold.mark.get()), &it, hold.mark.get());
  if (hold.line_top) {
    int y = 0, height = 0;
    gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(w.view), &it, &y, &height);
    return y - vis.y;
  }
  GdkRectangle loc;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &it, &loc);
  return loc.y - vis.y;
}

// The cursor's strong rectangle and where the view must go to keep it 24 px
// inside; none when it is inside already.
std::optional<double> cursor_target(WindowState& w, const GdkRectangle& vis) {
  GdkRectangle strong;
  GtkTextIter cursor;
  GtkTextBuffer* buffer = buffer_of(w);
  gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
  gtk_text_view_get_cursor_locations(GTK_TEXT_VIEW(w.view), &cursor, &strong, nullptr);
  if (strong.y < vis.y) return strong.y - 24;
  if (strong.y + strong.height > vis.y + vis.height) return strong.y + strong.height - vis.height + 24;
  return std::nullopt;
}

// Corrections run in the frame clock's update phase, before GTK allocates: a
// change of the adjustment made there is laid out in the same frame. Made
// during the layout phase instead, it leaves widgets unallocated for the paint.
void correct(WindowState& w, bool keep_cursor) {
  GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view));
  if (!vadj) return;
  const GdkRectangle vis = visible(w);
  if (keep_cursor && w.edit) {
    if (const auto value = cursor_target(w, vis)) {
      gtk_adjustment_set_value(vadj, *value);
      w.pending_scroll.reset();
      return;
    }
  }
  if (w.pending_scroll && mark_in_view(w, w.pending_scroll->mark.get())) {
    const int current = held_y(w, *w.pending_scroll, vis);
    if (current != w.pending_scroll->y)
      gtk_adjustment_set_value(vadj, gtk_adjustment_get_value(vadj) + (current - w.pending_scroll->y));
  }
}

struct FixTick {
  std::weak_ptr<WindowState> window;
  bool keep_cursor = false;
};

// One correction on the next frame. A tick that stayed would ask for a frame
// every time and starve GTK's own measuring of lines, which runs when idle.
void fix_on_next_frame(WindowState& w, bool keep_cursor) {
  if (w.hold_tick) return;
  w.hold_tick = gtk_widget_add_tick_callback(
      GTK_WIDGET(w.view),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* fix = static_cast<FixTick*>(data);
        if (auto win = fix->window.lock()) {
          win->hold_tick = 0;
          correct(*win, fix->keep_cursor);
        }
        return G_SOURCE_REMOVE;
      },
      new FixTick{w.weak_from_this(), keep_cursor}, [](gpointer data) { delete static_cast<FixTick*>(data); });
}

constexpr const char* LAYOUT_HANDLER_KEY = "vesk-hold-layout";

void stop_watching_layouts(WindowState& w, GdkFrameClock* clock) {
  const auto id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(w.view), LAYOUT_HANDLER_KEY)));
  if (id && clock) g_signal_handler_disconnect(clock, id);
  g_object_set_data(G_OBJECT(w.view), LAYOUT_HANDLER_KEY, nullptr);
}

// After each layout: does the held spot still sit where it should, and does
// the hold go on? Layouts come when GTK has measured something new.
void on_hold_layout(WindowState& w, GdkFrameClock* clock) {
  GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view));
  if (!vadj) {
    w.pending_scroll.reset();
    w.cursor_keep_frames = 0;
    stop_watching_layouts(w, clock);
    return;
  }
  const GdkRectangle vis = visible(w);
  bool fix = false;
  if (w.pending_scroll) {
    PendingScroll& hold = *w.pending_scroll;
    if (!mark_in_view(w, hold.mark.get()) ||
        !hold_continues(hold.times, hold_clock_now(), gtk_adjustment_get_upper(vadj)))
      w.pending_scroll.reset();
    else
      fix = held_y(w, hold, vis) != hold.y;
  }
  const bool keep_cursor = w.cursor_keep_frames > 0 && w.edit && cursor_target(w, vis).has_value();
  if (w.cursor_keep_frames > 0) --w.cursor_keep_frames;
  if (fix || keep_cursor) fix_on_next_frame(w, keep_cursor);
  if (!w.pending_scroll && w.cursor_keep_frames == 0) stop_watching_layouts(w, clock);
}

void watch_layouts(WindowState& w) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(w.view));
  if (!clock || g_object_get_data(G_OBJECT(w.view), LAYOUT_HANDLER_KEY)) return;
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  const gulong id = connect_signal<void, GdkFrameClock*>(clock, "layout", [weak](GdkFrameClock* c) {
    with_window(weak, [c](WindowState& win) { on_hold_layout(win, c); });
  });
  g_object_set_data(G_OBJECT(w.view), LAYOUT_HANDLER_KEY, GSIZE_TO_POINTER(id));
}

}  // namespace

void request_layout(WindowState& w) {
  if (!gtk_widget_get_frame_clock(GTK_WIDGET(w.view))) return;
  watch_layouts(w);
  gtk_widget_queue_allocate(GTK_WIDGET(w.view));
}

void measure_visible_lines(WindowState& w) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(w.view))) return;
  // GTK measures changed lines in idles of lower priority than a frame that
  // an input event has already asked for: that frame's paint would measure
  // them and move the scrollbar while it is being drawn ("snapshot without a
  // current allocation"). The text view measures what is on screen, and sets
  // its adjustments, when its scroll value changes.
  if (GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view)))
    g_signal_emit_by_name(v, "value-changed");
}

void hold_scroll(WindowState& w, GtkTextMark* mark, std::int32_t y, bool line_top) {
  GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view));
  w.pending_scroll = PendingScroll{MarkRef::retain(mark), y, line_top,
                                   start_hold(hold_clock_now(), vadj ? gtk_adjustment_get_upper(vadj) : 0)};
  // No allocation is queued: this may run while the view is being allocated.
  if (!gtk_widget_get_frame_clock(GTK_WIDGET(w.view))) return;
  watch_layouts(w);
  fix_on_next_frame(w, false);
}

void hold_reading_place(WindowState& w) {
  if (!w.doc.kind.is_note() || w.edit || !gtk_widget_get_mapped(GTK_WIDGET(w.view))) return;
  const ReadingAnchor a = scroll_anchor(w);
  if (!a.visible) return;
  const auto& blocks = w.doc.rendered.blocks;
  const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.source_start == a.source; });
  if (it == blocks.end()) return;
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer_of(w), &at, it->buffer_start);
  MarkRef mark = set_scroll_mark(buffer_of(w), &at);
  hold_scroll(w, mark.get(), a.dy, true);
}

void set_pending_scroll(WindowState& w, GtkTextMark* mark, std::int32_t y) { hold_scroll(w, mark, y, false); }

void end_scroll_hold(WindowState& w) { w.pending_scroll.reset(); }

namespace {

using MarkAction = std::function<void(WindowState&, GtkTextMark*)>;

// Runs `action` with the mark once the view is mapped and its new buffer, if
// any, has had its first layout.
void when_laid_out(WindowState& w, GtkTextMark* mark, MarkAction action) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  MarkRef held = MarkRef::retain(mark);
  if (gtk_widget_get_mapped(GTK_WIDGET(w.view))) {
    if (!w.relayout_pending) {
      action(w, mark);
      return;
    }
    w.scroll_requested = true;
    add_idle(200, [weak, held, action] {
      with_window(weak, [&](WindowState& win) {
        win.relayout_pending = false;
        win.scroll_requested = false;
        action(win, held.get());
      });
      return false;
    });
    return;
  }
  auto handler = std::make_shared<gulong>(0);
  *handler = connect_signal<void, GtkWidget*>(w.view, "map", [weak, held, action, handler](GtkWidget* view) {
    g_signal_handler_disconnect(view, *handler);
    add_idle(200, [weak, held, action] {
      with_window(weak, [&](WindowState& win) {
        if (auto* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(win.view))) g_signal_emit_by_name(v, "value-changed");
        if (auto* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(win.view))) g_signal_emit_by_name(h, "value-changed");
        win.relayout_pending = false;
        action(win, held.get());
      });
      return false;
    });
  });
}

}  // namespace

void scroll_to_mark_when_mapped(WindowState& w, GtkTextMark* mark, bool use_align, double yalign) {
  when_laid_out(w, mark, [use_align, yalign](WindowState& win, GtkTextMark* m) { scroll_now(win, m, use_align, yalign); });
}

void hold_scroll_when_mapped(WindowState& w, GtkTextMark* mark, std::int32_t y, bool line_top) {
  when_laid_out(w, mark, [y, line_top](WindowState& win, GtkTextMark* m) {
    if (mark_in_view(win, m)) hold_scroll(win, m, y, line_top);
  });
}

void snapshot_transition(WindowState& w) {
  GtkWidget* scroller = GTK_WIDGET(w.scroller);
  if (!gtk_widget_get_mapped(GTK_WIDGET(w.view)) || gtk_widget_get_visible(GTK_WIDGET(w.still))) return;
  const int width = gtk_widget_get_width(scroller), height = gtk_widget_get_height(scroller);
  if (width == 0 || height == 0) return;
  const auto live = Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(scroller));
  gtk_picture_set_paintable(w.still, Ref<GdkPaintable>::adopt(gdk_paintable_get_current_image(live.get())).get());
  gtk_widget_set_size_request(GTK_WIDGET(w.still), width, height);
  gtk_widget_set_visible(GTK_WIDGET(w.still), TRUE);

  struct Fade {
    std::weak_ptr<WindowState> window;
    std::int64_t started;
    int frames = 0;
  };
  auto* fade = new Fade{w.weak_from_this(), g_get_monotonic_time()};
  gtk_widget_add_tick_callback(
      GTK_WIDGET(w.view),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* f = static_cast<Fade*>(data);
        auto win = f->window.lock();
        if (!win) return G_SOURCE_REMOVE;
        if (!win->scroll_requested) ++f->frames;
        if (f->frames > 2 || g_get_monotonic_time() - f->started > 250000) {
          gtk_widget_set_visible(GTK_WIDGET(win->still), FALSE);
          gtk_picture_set_paintable(win->still, nullptr);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      fade, [](gpointer data) { delete static_cast<Fade*>(data); });
}

void pin_horizontal_scroll(WindowState& w, GtkAdjustment* adjustment) {
  if (w.doc.kind.is_note() && gtk_adjustment_get_value(adjustment) != 0) gtk_adjustment_set_value(adjustment, 0);
}

}  // namespace vesk
