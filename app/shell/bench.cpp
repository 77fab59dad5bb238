/*
 * Measures how long a window takes to its first painted frame, answers the waiting request with
 * the times, and closes the window. The realize signal gives access to the frame clock, whose
 * first after-paint records the frame, and a timer then polls until that frame's presentation time
 * is known or the wait runs out. One shared FirstFrame carries the data through these callbacks.
 */
#include "app/shell/bench.hpp"

#include <cstdio>

#include "app/gobj.hpp"

namespace vesk {

namespace {

// Counted from the paint; after these 250 ms the report says "present=na".
constexpr std::int64_t PRESENT_WAIT_US = 250000;

std::string millis(std::int64_t us, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(us) / 1000.0);
  return buf;
}

std::string renderer_name(GtkWindow* window) {
  if (!window) return {};
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (!renderer) return {};
  const char* name = g_type_name(G_OBJECT_TYPE(renderer));
  return name ? name : "<invalid>";
}

// Not copyable, because GLib keeps track of a GWeakRef by its address.
struct FirstFrame {
  std::shared_ptr<BenchProbe> probe;
  Ref<GdkFrameClock> clock;
  GWeakRef window;
  std::int64_t t_open = 0, t_filled = 0, paint = 0, frame = 0;
  gulong after_paint = 0;

  FirstFrame() { g_weak_ref_init(&window, nullptr); }
  ~FirstFrame() { g_weak_ref_clear(&window); }
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;
};

// True once the report is sent (or can no longer be).
bool report_tick(FirstFrame& f) {
  const std::int64_t now = g_get_monotonic_time();
  std::optional<std::int64_t> present;
  // The clock keeps timings for a limited number of recent frames, so this can be null.
  if (GdkFrameTimings* t = gdk_frame_clock_get_timings(f.clock.get(), f.frame)) {
    if (gdk_frame_timings_get_complete(t) && gdk_frame_timings_get_presentation_time(t) > 0)
      present = gdk_frame_timings_get_presentation_time(t);
  }
  if (!present && now - f.paint < PRESENT_WAIT_US) return false;

  // The weak reference yields a strong one, or null if the window is gone; the report is then
  // still sent, with an empty renderer name.
  const auto window = Ref<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&f.window)));
  // Taking the request out of the probe ensures that it is answered once, even if another watch
  // shares the probe.
  if (std::optional<RequestOrigin> pending = std::exchange(f.probe->pending, std::nullopt)) {
    const BenchTimes times{f.probe->t0, f.probe->tmain, f.t_open, f.t_filled, f.paint, present};
    send_reply(*pending, 0, bench_report(times, renderer_name(window.get())));
  }
  if (window) gtk_window_close(window.get());
  return true;
}

}  // namespace

// Times are in microseconds and count from t0, except fill, which counts from open. With t0 1000,
// open 21000 and filled 21500 this prints open=20.00 and fill=0.500.
std::string bench_report(const BenchTimes& t, std::string_view renderer) {
  return "main=" + millis(t.tmain - t.t0, 2) + " paint=" + millis(t.paint - t.t0, 2) +
         " present=" + (t.present ? millis(*t.present - t.t0, 2) : std::string("na")) +
         " open=" + millis(t.open - t.t0, 2) + " fill=" + millis(t.filled - t.open, 3) +
         " renderer=" + std::string(renderer) + "\n";
}

// The window must not be realized yet, or the signal is missed.
void watch_first_frame(GtkWindow* window, std::shared_ptr<BenchProbe> probe, std::int64_t t_open,
                       std::int64_t t_filled) {
  connect_signal<void, GtkWidget*>(window, "realize", [probe, t_open, t_filled](GtkWidget* widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) return;  // never reports; the request stays unanswered
    auto f = std::make_shared<FirstFrame>();
    f->probe = probe;
    g_weak_ref_set(&f->window, widget);
    f->t_open = t_open;
    f->t_filled = t_filled;
    f->after_paint = connect_signal<void, GdkFrameClock*>(clock, "after-paint", [f](GdkFrameClock* c) {
      // A local copy: disconnecting may free this handler's captures.
      std::shared_ptr<FirstFrame> first = f;
      if (!first->after_paint) return;
      first->paint = g_get_monotonic_time();
      first->clock = Ref<GdkFrameClock>::retain(c);
      first->frame = gdk_frame_clock_get_frame_counter(c);
      // Only the first paint counts. Disconnecting also breaks the cycle in which the clock's
      // handler holds the FirstFrame and that holds the clock.
      g_signal_handler_disconnect(c, std::exchange(first->after_paint, 0));
      add_timeout(1, [first] { return !report_tick(*first); });
    });
  });
}

}  // namespace vesk
