/*
 * Drives a window through a list of text steps on the main loop and logs what happens to standard
 * output. run_script_step labels a step, lets run_step carry it out, then waits for a delay, a
 * frame and an idle moment before it takes the next index. A step that can't finish yet returns a
 * special delay and is run again under the same index until its time limit. Timers' closures keep
 * the run alive between steps. The label is shared by the whole process, so log lines of two
 * scripts running at once would mix their labels.
 */
#include "app/diagnostics/script.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

#include "app/diagnostics/at_rest.hpp"
#include "app/diagnostics/describe_tags.hpp"
#include "app/diagnostics/scripted_input.hpp"
#include "app/gobj.hpp"
#include "app/window/document/scroll.hpp"
#include "core/decimal.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

constexpr guint STEP_GAP_MS = 120;
constexpr guint DEFAULT_WAIT_MS = 200;
// A step that asked for a picture before the window's first frame (a loaded
// machine) is tried again this often, for at most this long.
constexpr guint FRAME_POLL_MS = 16;
constexpr gint64 FRAME_WAIT_LIMIT_US = 10 * G_USEC_PER_SEC;
// Not a real delay but a request to run the same step again; run_script_step tests for it before
// it sets the timer for the next step.
constexpr guint AGAIN_AFTER_A_FRAME = G_MAXUINT;
// A "settle" step looks this often whether the window is at rest, for at
// most this long (a hold lasts 20 s at most).
constexpr guint REST_POLL_MS = 16;
constexpr gint64 REST_WAIT_LIMIT_US = 30 * G_USEC_PER_SEC;
constexpr guint AGAIN_UNLESS_AT_REST = G_MAXUINT - 1;
// The longest a step waits for a frame, or for the main loop to be idle.
constexpr guint SETTLE_LIMIT_MS = 2000;

// Read by script_log, so a line logged from a signal handler, such as a scroll, carries the label
// of the step that was started last.
std::string& current_label() {
  static std::string label;
  return label;
}

// Shared by the closures of the pending timers. The window is held weakly so that a script doesn't
// keep a closed window alive; run_script_step ends the run once it is gone.
struct ScriptRun {
  std::vector<std::string> steps;
  std::weak_ptr<WindowState> window;
  std::function<void()> done;
  gint64 waiting_since = 0;  // for a frame to picture, or for rest; 0 when not waiting
};

std::optional<GtkTextIter> find_text(WindowState& w, const std::string& text) {
  GtkTextIter start, match;
  gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)), &start);
  if (!gtk_text_iter_forward_search(&start, text.c_str(), GtkTextSearchFlags(0), &match, nullptr, nullptr))
    return std::nullopt;
  return match;
}

void key_step(WindowState& w, std::string_view arg) {
  std::istringstream words{std::string(arg)};
  std::vector<std::string> parts;
  for (std::string word; words >> word;) parts.push_back(word);
  // Keeps parts.back() valid for an empty argument.
  if (parts.empty()) parts.emplace_back();
  int mods = 0;
  // The last word is the key and the words before it are modifiers: "ctrl shift p" sets two mask
  // bits and presses p. A word that is no known modifier is ignored.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "ctrl") mods |= GDK_CONTROL_MASK;
    if (parts[i] == "alt") mods |= GDK_ALT_MASK;
    if (parts[i] == "shift") mods |= GDK_SHIFT_MASK;
  }
  const guint keyval = gdk_keyval_from_name(parts.back().c_str());
  if (keyval == GDK_KEY_VoidSymbol) {
    script_log("no key named " + parts.back());
    return;
  }
  simulate_key(w, keyval, GdkModifierType(mods));
}

void clickon_step(WindowState& w, std::string_view arg, bool report_only) {
  // For "where" the whole argument is the text to find; for "clickon" a leading number is split
  // off first as the click count.
  const auto [count, text] = report_only ? std::pair<int, std::string>{1, std::string(arg)} : clickon_args(arg);
  auto match = find_text(w, text);
  if (!match) {
    script_log("\u201c" + text + (report_only ? "\u201d not found" : "\u201d not on screen"));
    return;
  }
  GdkRectangle loc;
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &*match, &loc);
  if (report_only) {
    GdkRectangle vis;
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
    // Relative to the top of the visible area: text at buffer y 500 with the view scrolled to 420
    // gives 80. A negative value means that the text starts above the view.
    script_log("\u201c" + text + "\u201d at y = " + std::to_string(loc.y - vis.y));
    return;
  }
  // The click lands on the middle of the matched character, turned from buffer into widget
  // coordinates. A character of width 0 is treated as 2 wide, which puts the click 1 pixel to its
  // right.
  int wx = 0, wy = 0;
  gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(w.view), GTK_TEXT_WINDOW_WIDGET,
                                        loc.x + std::max(loc.width, 2) / 2, loc.y + loc.height / 2, &wx, &wy);
  simulate_click(w, count, wx, wy);
}

void run_script_step(const std::shared_ptr<ScriptRun>& run, std::size_t index);

// Runs one step; returns the delay before the next.
guint run_step(WindowState& w, const std::string& line) {
  // Only the first space separates the word from its argument, so further spaces stay in the
  // argument: "type  a" inserts " a".
  const auto space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (word == "key") {
    key_step(w, arg);
  } else if (word == "type") {
    // The interactive call respects tags that make text read-only, as typing does; TRUE is the
    // answer where no tag decides.
    gtk_text_buffer_insert_interactive_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)), arg.c_str(), -1, TRUE);
  } else if (word == "wait") {
    return wait_step_ms(arg);
  } else if (word == "settle") {
    if (!window_at_rest(w)) return AGAIN_UNLESS_AT_REST;
  } else if (word == "tags") {
    script_log(describe_tags_at(w.view, *w.tags, arg));
  } else if (word == "shot") {
    if (!take_screenshot(w, trim(arg))) return AGAIN_AFTER_A_FRAME;
  } else if (word == "click") {
    if (const auto c = click_args(arg)) simulate_click(w, c->count, c->x, c->y);
  } else if (word == "clickon") {
    clickon_step(w, arg, false);
  } else if (word == "where") {
    clickon_step(w, arg, true);
  } else if (word == "probe") {
    script_log(scroll_report(w));
  } else if (word == "caret") {
    script_log(caret_context(w.view));
  } else if (word == "scroll") {
    end_scroll_hold(w);  // as a wheel turn does
    GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w.view));
    // The argument is a distance from the current value, not a position. Text that isn't a number
    // moves by 0, and the adjustment keeps the result within its bounds.
    gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) + parse_number(trim(arg)).value_or(0));
  } else {
    script_log("unknown step " + word);
  }
  return STEP_GAP_MS;
}

// Runs `f` once, at whichever comes first.
template <class F>
auto once(F f) {
  // The flag is on the heap so that all copies of the closure share it; a plain member would let
  // each copy run `f`. It is set before the call, so a nested call does nothing.
  return [f = std::move(f), done = std::make_shared<bool>(false)] {
    if (!std::exchange(*done, true)) f();
  };
}

// After a step's delay, the next step waits for the window's next frame and
// then for the main loop to have nothing else ready: on a loaded machine the
// delay alone can end before the work a step began (a render, a place
// restored over a few frames) is done. Neither wait holds a run for long.
void run_when_settled(const std::shared_ptr<ScriptRun>& run, std::size_t index) {
  auto step = once([run, index] { run_script_step(run, index); });
  // Two races in a row: a tick callback against a timeout, then an idle callback against a second
  // timeout. The step therefore starts at most about 4 s after this call while the main loop runs,
  // and each loser finds its flag already set.
  auto after_frame = once([step] {
    add_idle(G_PRIORITY_LOW, [step] {
      step();
      return false;
    });
    add_timeout(SETTLE_LIMIT_MS, [step] {
      step();
      return false;
    });
  });
  if (auto w = run->window.lock()) {
    // The tick callback owns this copy. The destroy function frees it when the callback is
    // removed, whether it has run or the window went away first.
    auto* data = new std::function<void()>(after_frame);
    gtk_widget_add_tick_callback(
        GTK_WIDGET(w->window),
        [](GtkWidget*, GdkFrameClock*, gpointer f) -> gboolean {
          (*static_cast<std::function<void()>*>(f))();
          return G_SOURCE_REMOVE;
        },
        data, [](gpointer f) { delete static_cast<std::function<void()>*>(f); });
  }
  add_timeout(SETTLE_LIMIT_MS, [after_frame] {
    after_frame();
    return false;
  });
}

void run_script_step(const std::shared_ptr<ScriptRun>& run, std::size_t index) {
  auto w = run->window.lock();
  // Also the normal end: after the last step the index equals the number of steps. The label is
  // cleared so that "done" belongs to no step, and the callback is emptied before it is called so
  // that it can't run twice.
  if (!w || index >= run->steps.size()) {
    current_label().clear();
    script_log("done");
    if (run->done) std::exchange(run->done, nullptr)();
    return;
  }
  current_label() = step_label(index, run->steps[index]);
  guint delay = run_step(*w, run->steps[index]);
  if (delay == AGAIN_AFTER_A_FRAME || delay == AGAIN_UNLESS_AT_REST) {
    const bool frame = delay == AGAIN_AFTER_A_FRAME;
    const gint64 now = g_get_monotonic_time();
    // Set at the first failed try only, so the limit covers all tries together. A "shot" without a
    // frame is tried about every 16 ms for 10 s, then logged as a failure, and the script goes on
    // after the usual 120 ms.
    if (!run->waiting_since) run->waiting_since = now;
    if (now - run->waiting_since < (frame ? FRAME_WAIT_LIMIT_US : REST_WAIT_LIMIT_US)) {
      add_timeout(frame ? FRAME_POLL_MS : REST_POLL_MS, [run, index] {
        run_script_step(run, index);
        return false;
      });
      return;
    }
    script_log(frame ? "nothing drawn yet" : "not at rest yet");
    delay = STEP_GAP_MS;
  }
  // Cleared so that a later step that has to wait starts with its full time limit.
  run->waiting_since = 0;
  add_timeout(delay, [run, index] {
    run_when_settled(run, index + 1);
    return false;
  });
}

}  // namespace

// Tries 0, 1, 2 and more decimal places until the text reads back as the same value: 0.5 fails as
// "0" and passes as "0.5", while 1200 passes as "1200". Values that need more than 17 places, such
// as 1e-20, fall through to the exponent form. The largest double has 309 digits before the point,
// which the buffer holds with room to spare.
std::string shortest_decimal(double v) {
  char buf[400];
  for (int places = 0; places <= 17; ++places) {
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    if (g_ascii_strtod(buf, nullptr) == v) return buf;
  }
  g_ascii_formatd(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::optional<double> parse_number(std::string_view text) {
  // The character test shuts out forms that g_ascii_strtod would accept, such as "inf", "0x10" or
  // leading spaces. The test of `end` below rejects leftovers as in "1-2", and isfinite rejects an
  // overflow such as 1e999.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double v = g_ascii_strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

// Words that aren't numbers are dropped without a trace, so "10 x 20" gives 10 and 20.
std::vector<double> numbers(std::string_view arg) {
  std::vector<double> out;
  std::istringstream words{std::string(arg)};
  for (std::string word; words >> word;)
    if (auto v = parse_number(word)) out.push_back(*v);
  return out;
}

}  // namespace

// "+250" and "250" give 250. An empty argument, a character that is no digit, as in "1.5", or a
// value above UINT32_MAX gives the default of 200. The limit is tested after each digit, so `v`
// can't wrap around however long the text is.
guint wait_step_ms(std::string_view arg) {
  if (arg.starts_with('+')) arg.remove_prefix(1);
  if (arg.empty()) return DEFAULT_WAIT_MS;
  std::uint64_t v = 0;
  for (char c : arg) {
    if (c < '0' || c > '9') return DEFAULT_WAIT_MS;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > UINT32_MAX) return DEFAULT_WAIT_MS;
  }
  return static_cast<guint>(v);
}

std::optional<ClickArgs> click_args(std::string_view arg) {
  const auto n = numbers(arg);
  if (n.size() < 2) return std::nullopt;
  const double c = n.size() > 2 ? std::trunc(n[2]) : 1;
  // Converting a double outside the range of int is undefined, so the count is clamped first. "10
  // 20 2.9" gives a click at 10, 20 with count 2, and a missing third number means 1.
  const int count = c >= INT32_MAX ? INT32_MAX : c <= INT32_MIN ? INT32_MIN : static_cast<int>(c);
  return ClickArgs{n[0], n[1], count};
}

// "2 foo bar" gives 2 and "foo bar". Without a number before the first space the whole argument is
// the text, so "foo bar" gives 1 and "foo bar", and a lone "2" is text to look for.
std::pair<int, std::string> clickon_args(std::string_view arg) {
  const auto space = arg.find(' ');
  if (space != std::string_view::npos)
    if (auto n = parse_signed_decimal32(arg.substr(0, space))) return {*n, std::string(arg.substr(space + 1))};
  return {1, std::string(arg)};
}

// Moves the caller's view past each line it reads, so repeated calls walk the script. Lines are
// trimmed, which means that a step can't end in spaces; empty lines and those starting with # are
// skipped.
std::optional<std::string> next_script_line(std::string_view& text) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.front() != '#') return std::string(line);
  }
  return std::nullopt;
}

std::vector<std::string> script_steps(std::string_view text) {
  std::vector<std::string> steps;
  while (auto line = next_script_line(text)) steps.push_back(*line);
  return steps;
}

std::string step_label(std::size_t index, std::string_view line) {
  std::string first;
  std::size_t chars = 0;
  // Copies up to 22 whole characters by decoding, since a cut at byte 22 could split one. Steps
  // are numbered from 1 in the label.
  for (std::size_t i = 0; i < line.size() && chars < 22; ++chars) {
    const std::size_t start = i;
    decode_utf8(line, i);
    first.append(line.substr(start, i - start));
  }
  return "[" + std::to_string(index + 1) + "] " + first;
}

std::string format_log_line(std::int64_t us, std::string_view label, std::string_view message) {
  // The clock shown wraps every 1000 s, which keeps the column at 9 characters: 1234567890 µs
  // becomes 234567890, printed as 234567.9.
  const double ms = static_cast<double>(us % 1000000000) / 1000.0;
  char time[32];
  std::snprintf(time, sizeof time, "%9.1f", ms);
  std::string padded(label);
  std::size_t width = 0;
  for (std::size_t i = 0; i < padded.size(); ++width) decode_utf8(padded, i);
  // Padding counts characters, not bytes, so labels with accents still line up. 28 fits 22
  // characters of a step after "[999] ".
  if (width < 28) padded.append(28 - width, ' ');
  return std::string(time) + " ms  " + padded + " " + std::string(message) + "\n";
}

void script_log(std::string_view message) {
  const std::string line = format_log_line(g_get_monotonic_time(), current_label(), message);
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed line by line, so a program reading the output sees each message at once.
  std::fflush(stdout);
}

void start_script(std::shared_ptr<WindowState> window, std::vector<std::string> steps, std::function<void()> done) {
  // `window` is stored as a weak pointer here, so the caller's side has to keep the window alive
  // while the script runs.
  auto run = std::make_shared<ScriptRun>(ScriptRun{std::move(steps), window, std::move(done)});
  if (GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(window->view))) {
    // Only moves: the window also signals an unchanged value to have lines measured.
    auto last = std::make_shared<double>(gtk_adjustment_get_value(v));
    connect_signal<void, GtkAdjustment*>(v, "value-changed", [last](GtkAdjustment* a) {
      if (gtk_adjustment_get_value(a) == *last) return;
      *last = gtk_adjustment_get_value(a);
      script_log("scroll \u2192 " + shortest_decimal(gtk_adjustment_get_value(a)) + "   (page " +
                 shortest_decimal(gtk_adjustment_get_page_size(a)) + ", upper " + shortest_decimal(gtk_adjustment_get_upper(a)) + ")");
    });
  }
  add_timeout(600, [run] {
    run_script_step(run, 0);
    return false;
  });
}

namespace {

struct RenderNodeUnref {
  void operator()(GskRenderNode* n) const { gsk_render_node_unref(n); }
};
using RenderNode = std::unique_ptr<GskRenderNode, RenderNodeUnref>;

// The window as it is drawn now, scaled; none before its first frame.
RenderNode window_picture(GtkWidget* window) {
  const auto live = Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(window));
  // A still image of the live paintable, so later redraws don't change what is being recorded.
  const auto image = Ref<GdkPaintable>::adopt(gdk_paintable_get_current_image(live.get()));
  float scale = 1.0f;
  if (const char* s = std::getenv("VESK_SHOT_SCALE"); s && is_utf8(s))
    scale = static_cast<float>(parse_number(s).value_or(1.0));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gtk_snapshot_scale(snapshot, scale, scale);
  gdk_paintable_snapshot(image.get(), snapshot, gtk_widget_get_width(window), gtk_widget_get_height(window));
  RenderNode node(gtk_snapshot_free_to_node(snapshot));
  graphene_rect_t bounds;
  if (node) gsk_render_node_get_bounds(node.get(), &bounds);
  // A zero scale leaves an empty node, which no renderer can turn into a texture.
  if (!node || bounds.size.width < 1 || bounds.size.height < 1) return nullptr;
  return node;
}

}  // namespace

// False means only that there is nothing drawn yet, which makes the script try again. Other
// failures are logged and return true, since the step then counts as finished.
bool take_screenshot(WindowState& w, std::string_view name) {
  const RenderNode node = window_picture(GTK_WIDGET(w.window));
  if (!node) return false;
  const auto renderer = Ref<GskRenderer>::adopt(gsk_cairo_renderer_new());
  GError* error = nullptr;
  if (!gsk_renderer_realize(renderer.get(), nullptr, &error)) {
    script_log(std::string("renderer: ") + error->message);
    g_error_free(error);
    return true;
  }
  const auto texture = Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer.get(), node.get(), nullptr));
  // A realized renderer must be unrealized before its last reference goes, and `renderer` drops
  // that when the function returns.
  gsk_renderer_unrealize(renderer.get());
  const char* dir_env = std::getenv("VESK_SHOTS");
  const std::string dir = (dir_env && is_utf8(dir_env)) ? dir_env : ".";
  const std::string path = dir + "/" + std::string(name) + ".png";
  if (gdk_texture_save_to_png(texture.get(), path.c_str()))
    script_log("shot " + path);
  else
    script_log("shot failed: Failed to save the texture as png");
  return true;
}

std::string caret_context(VeskView* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter cursor, before, after;
  gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
  before = after = cursor;
  // Both moves stop at the buffer's ends, so near them fewer than 20 characters are shown. The bar
  // marks the caret: "Hello| world".
  gtk_text_iter_backward_chars(&before, 20);
  gtk_text_iter_forward_chars(&after, 20);
  char* a = gtk_text_buffer_get_text(buffer, &before, &cursor, TRUE);
  char* b = gtk_text_buffer_get_text(buffer, &cursor, &after, TRUE);
  std::string out = std::string(a) + "|" + b;
  g_free(a);
  g_free(b);
  return out;
}

}  // namespace vesk
