/*
 * Defines the text view widget and keeps its rendered regions (boxes, blocks and task boxes) in
 * step with the text. A rendering enters through install_regions, which replaces the lists, and
 * append_regions extends them while text is still coming in. Both hand the last offset to
 * watch_regions, whose signal handlers shift the stored offsets on each insertion and deletion.
 * The state lives in one C++ record inside the GObject's private data, and the drawing and
 * navigation code reaches it through view_private. Places become iterators or pixel ranges only
 * when asked for, by way of point_iter and block_y_range.
 */
#include "app/view/vesk_view.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "app/view/view_draw.hpp"

// Holds nothing but the parent, as GObject allocates instances without running C++ constructors.
// The state with vectors and optionals sits in the private record, which vesk_view_init builds by
// hand.
struct _VeskView {
  GtkTextView parent_instance;
};

using VeskViewPrivate = vesk::VeskViewPrivate;
// The macro sizes the private data by the name VeskViewPrivate in this scope, so the alias above
// has to come first. It also declares vesk_view_init and vesk_view_class_init, defined below, and
// generates vesk_view_parent_class.
G_DEFINE_TYPE_WITH_PRIVATE(VeskView, vesk_view, GTK_TYPE_TEXT_VIEW)

namespace vesk {
void forget_region_watch(VeskView* view);
}

namespace {

// GObject private data is raw zeroed memory: the C++ record is built in place.
void vesk_view_finalize(GObject* object) {
  auto* priv = static_cast<vesk::VeskViewPrivate*>(vesk_view_get_instance_private(VESK_VIEW(object)));
  // The buffer can outlive the view, and its handlers carry the bare view pointer. They have to go
  // while the record that lists them still exists.
  vesk::forget_region_watch(VESK_VIEW(object));
  // GObject releases the memory but runs no C++ destructor, so vectors, marks and callbacks would
  // leak without this call. The parent's finalize comes last because it gives the instance up.
  priv->~VeskViewPrivate();
  G_OBJECT_CLASS(vesk_view_parent_class)->finalize(object);
}

void vesk_view_snapshot_layer(GtkTextView* text_view, GtkTextViewLayer layer, GtkSnapshot* snapshot) {
  vesk::draw_view_layer(VESK_VIEW(text_view), layer, snapshot);
  // GtkTextView has no layer drawing of its own on every version: chain up only when set.
  auto* parent = GTK_TEXT_VIEW_CLASS(vesk_view_parent_class);
  if (parent->snapshot_layer) parent->snapshot_layer(text_view, layer, snapshot);
}

// Reports a change of width before the parent lays the lines out anew. The first allocation finds
// 0 as the old width and stays silent: 0 to 800 calls nothing, 800 to 800 calls nothing, 800 to
// 600 calls width_will_change. The new width is stored first, so the callback already sees it in
// the record.
void vesk_view_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* priv = static_cast<vesk::VeskViewPrivate*>(vesk_view_get_instance_private(VESK_VIEW(widget)));
  const int old_width = std::exchange(priv->allocated_width, width);
  if (old_width > 0 && width != old_width && priv->width_will_change) priv->width_will_change();
  GTK_WIDGET_CLASS(vesk_view_parent_class)->size_allocate(widget, width, height, baseline);
}

}  // namespace

static void vesk_view_class_init(VeskViewClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = vesk_view_finalize;
  GTK_WIDGET_CLASS(klass)->size_allocate = vesk_view_size_allocate;
  GTK_TEXT_VIEW_CLASS(klass)->snapshot_layer = vesk_view_snapshot_layer;
}

static void vesk_view_init(VeskView* self) {
  void* memory = vesk_view_get_instance_private(self);
  // Placement new starts the lifetime of the record in memory GObject has zeroed; the destructor
  // call in vesk_view_finalize is its counterpart.
  auto* priv = new (memory) vesk::VeskViewPrivate();
  // Opaque black gives these colours a defined value for any frame drawn before a palette is set.
  const GdkRGBA black{0, 0, 0, 1};
  for (GdkRGBA* c : {&priv->palette.bg, &priv->palette.surface, &priv->palette.accent,
                     &priv->palette.text_faint, &priv->palette.text, &priv->palette.text_dim,
                     &priv->palette.rule, &priv->palette.selection})
    *c = black;
}

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(VeskView* view) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)); }

// Ends the following of the text: the regions keep the offsets they have at that moment. Each id
// is checked first, because GLib warns when asked to disconnect a handler that is already gone.
// The reset comes last since the watch owns the reference that keeps `buffer` valid in the loop.
void forget_watch(VeskViewPrivate& p) {
  if (!p.watch) return;
  GtkTextBuffer* buffer = p.watch->buffer.get();
  for (gulong id : p.watch->handlers)
    if (g_signal_handler_is_connected(buffer, id)) g_signal_handler_disconnect(buffer, id);
  p.watch.reset();
}

// Every point of every region, and the end bound, through `move`.
template <typename Move>
void move_points(VeskViewPrivate& p, Move move) {
  for (auto& d : p.decorations) {
    move(d.start);
    move(d.end);
    for (auto& m : d.line_starts) move(m);
  }
  for (auto& [s, e] : p.blocks) {
    move(s);
    move(e);
  }
  for (auto& t : p.tasks) move(t.first);
}

// `n` characters went in at `at`: a point at that very place stays before
// them with left gravity and goes after them with right gravity.
void follow_insert(VeskViewPrivate& p, std::int32_t at, std::int32_t n) {
  // An insertion exactly at `end` must still go through, as a right-gravity point may sit there.
  // With 3 characters put in at 10, a right-gravity point at 10 goes to 13 and a left-gravity one
  // stays at 10.
  if (!p.watch || at > p.watch->end || n <= 0) return;
  move_points(p, [&](RegionPoint& point) {
    if (point.offset > at || (point.offset == at && !point.left_gravity)) point.offset += n;
  });
  // The bound grows even if the last point had left gravity and stayed put. It may then lie past
  // the last region, which costs a needless pass, but it never falls short of one.
  p.watch->end += n;
}

// [from, to) was deleted: the points inside go to its start.
void follow_delete(VeskViewPrivate& p, std::int32_t from, std::int32_t to) {
  // A deletion that starts at or after the last point can move none. For [5, 8), a point at 10
  // goes to 7, one at 6 or 8 goes to 5, and one at 5 stays.
  if (!p.watch || from >= p.watch->end || to <= from) return;
  auto move = [&](std::int32_t& offset) {
    if (offset >= to)
      offset -= to - from;
    else if (offset > from)
      offset = from;
  };
  move_points(p, [&](RegionPoint& point) { move(point.offset); });
  move(p.watch->end);
}

// After GTK's own handler, which leaves `at` after what went in: a change a
// guard refused never reaches here.
void text_inserted(GtkTextBuffer*, GtkTextIter* at, char* text, int length, gpointer view) {
  // `length` counts bytes while offsets count characters, so "é" is 2 bytes but moves points by 1.
  // Taking n from the offset after the text gives the place where it went in.
  const auto n = static_cast<std::int32_t>(g_utf8_strlen(text, length));
  follow_insert(view_private(VESK_VIEW(view)), gtk_text_iter_get_offset(at) - n, n);
}

void object_inserted(GtkTextBuffer*, GtkTextIter* at, gpointer, gpointer view) {
  // A paintable or a child anchor takes up exactly one character of the buffer, so this one
  // handler serves both signals.
  follow_insert(view_private(VESK_VIEW(view)), gtk_text_iter_get_offset(at) - 1, 1);
}

// The range is read before the deletion, which leaves both ends at one place.
void deletion_announced(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, gpointer view) {
  auto& p = view_private(VESK_VIEW(view));
  if (!p.watch) return;
  const std::int32_t a = gtk_text_iter_get_offset(start), b = gtk_text_iter_get_offset(end);
  // Puts the two ends in order and copies them, so the iterators are no longer needed once GTK
  // deletes the text.
  p.watch->deleting = std::minmax(a, b);
}

void range_deleted(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer view) {
  auto& p = view_private(VESK_VIEW(view));
  if (!p.watch || !p.watch->deleting) return;
  // Takes the range out as it is used, so one announcement moves the points once. A range left
  // over from a refused deletion is overwritten by the next announcement, which runs before this
  // handler in the same emission.
  const auto [from, to] = *std::exchange(p.watch->deleting, std::nullopt);
  follow_delete(p, from, to);
}

ViewDecoration view_decoration(const Decoration& d) {
  // Left gravity at the start and right gravity at the end make a box grow with text put in at
  // either edge.
  ViewDecoration v{{}, d.kind, RegionPoint{d.start, true}, RegionPoint{d.end, false}, d.indent};
  for (auto offset : d.line_offsets) v.line_starts.push_back(RegionPoint{static_cast<std::int32_t>(offset), true});
  return v;
}

std::int32_t decoration_end(const ViewDecoration& d) {
  std::int32_t end = std::max(d.start.offset, d.end.offset);
  // Row starts count too: follow_insert and follow_delete skip changes past the bound, so a point
  // beyond it would stop following the text.
  for (const auto& m : d.line_starts) end = std::max(end, m.offset);
  return end;
}

// The regions follow every change of `buffer`'s text; `end` is the last place of one.
void watch_regions(VeskView* view, GtkTextBuffer* buffer, std::int32_t end) {
  auto& p = view_private(view);
  // Connecting a second time would move each point twice per change, so an existing watch only has
  // its bound widened.
  if (p.watch) {
    p.watch->end = std::max(p.watch->end, end);
    return;
  }
  // The handlers connected with "after" see the buffer already changed, while the plain
  // "delete-range" one must read the range before it goes. The view is passed as a bare pointer,
  // which is why vesk_view_finalize drops the watch.
  p.watch = RegionWatch{Ref<GtkTextBuffer>::retain(buffer),
                        {g_signal_connect_after(buffer, "insert-text", G_CALLBACK(text_inserted), view),
                         g_signal_connect_after(buffer, "insert-paintable", G_CALLBACK(object_inserted), view),
                         g_signal_connect_after(buffer, "insert-child-anchor", G_CALLBACK(object_inserted), view),
                         g_signal_connect(buffer, "delete-range", G_CALLBACK(deletion_announced), view),
                         g_signal_connect_after(buffer, "delete-range", G_CALLBACK(range_deleted), view)},
                        end,
                        std::nullopt};
}

}  // namespace

VeskView* new_vesk_view() { return VESK_VIEW(g_object_new(VESK_TYPE_VIEW, nullptr)); }

VeskViewPrivate& view_private(VeskView* view) {
  return *static_cast<VeskViewPrivate*>(vesk_view_get_instance_private(view));
}

void forget_region_watch(VeskView* view) { forget_watch(view_private(view)); }

void install_regions(VeskView* view, const std::vector<Decoration>& decorations,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& blocks,
                     const std::vector<std::pair<std::int32_t, bool>>& tasks) {
  GtkTextBuffer* buffer = buffer_of(view);
  auto& p = view_private(view);
  // The old watch goes before the lists are replaced, so the new one binds to the view's present
  // buffer and starts with a fresh bound.
  forget_watch(p);

  std::vector<ViewDecoration> new_decorations;
  new_decorations.reserve(decorations.size());
  for (const auto& d : decorations) new_decorations.push_back(view_decoration(d));
  p.decorations = std::move(new_decorations);

  std::vector<std::pair<RegionPoint, RegionPoint>> new_blocks;
  new_blocks.reserve(blocks.size());
  for (auto [s, e] : blocks) {
    // A block that rendered nothing ends before it starts; its end sits at
    // its start with left gravity, which marks it as empty.
    const bool empty = e < s;
    // A block given as {12, 11} becomes two points at 12, the second with left gravity. One given
    // as {12, 12} keeps right gravity at its end and isn't counted as empty.
    new_blocks.emplace_back(RegionPoint{s, true}, RegionPoint{empty ? s : e, empty});
  }
  p.blocks = std::move(new_blocks);

  std::vector<std::pair<RegionPoint, bool>> new_tasks;
  new_tasks.reserve(tasks.size());
  // Right gravity makes a task box move along with its text when something is put in just before
  // it.
  for (auto [offset, ticked] : tasks) new_tasks.emplace_back(RegionPoint{offset, false}, ticked);
  p.tasks = std::move(new_tasks);

  // With no regions there is nothing to move, so no handler is connected and edits cost nothing
  // here.
  if (!p.decorations.empty() || !p.blocks.empty() || !p.tasks.empty()) {
    std::int32_t end = 0;
    for (const auto& d : p.decorations) end = std::max(end, decoration_end(d));
    for (const auto& [s, e] : p.blocks) end = std::max({end, s.offset, e.offset});
    for (const auto& t : p.tasks) end = std::max(end, t.first.offset);
    watch_regions(view, buffer, end);
  }

  p.selected = p.blocks.empty() ? std::nullopt : std::optional<std::size_t>(0);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// The new entries go at the back, and the drawing loops stop at the first one past the screen:
// callers must append in text order. Blocks and the selection stay as they are. If the earlier
// install had no regions, watch_regions starts the watch here.
void append_regions(VeskView* view, std::span<const Decoration> decorations,
                    std::span<const std::pair<std::int32_t, bool>> tasks) {
  if (decorations.empty() && tasks.empty()) return;
  auto& p = view_private(view);
  std::int32_t end = 0;
  for (const auto& d : decorations) {
    p.decorations.push_back(view_decoration(d));
    end = std::max(end, decoration_end(p.decorations.back()));
  }
  for (auto [offset, ticked] : tasks) {
    p.tasks.emplace_back(RegionPoint{offset, false}, ticked);
    end = std::max(end, offset);
  }
  watch_regions(view, buffer_of(view), end);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// The offsets are places of the watched buffer, which need not be the one the view shows now, so
// the watch's buffer comes first. The iterator is good only until that buffer's text changes.
GtkTextIter point_iter(VeskView* view, const RegionPoint& point) {
  auto& p = view_private(view);
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(p.watch ? p.watch->buffer.get() : buffer_of(view), &it, point.offset);
  return it;
}

std::int32_t point_offset(VeskView*, const RegionPoint& point) { return point.offset; }

std::optional<std::pair<GtkTextIter, GtkTextIter>> block_iters(VeskView* view, std::size_t index) {
  auto& p = view_private(view);
  if (index >= p.blocks.size()) return std::nullopt;
  return std::make_pair(point_iter(view, p.blocks[index].first), point_iter(view, p.blocks[index].second));
}

void select_block(VeskView* view, std::size_t index) {
  auto& p = view_private(view);
  if (p.blocks.empty()) return;
  // Clamps to the last block: index 9 of 5 blocks selects 4. The check for an empty list above
  // keeps the unsigned size() - 1 from wrapping.
  p.selected = std::min(index, p.blocks.size() - 1);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

// Reads the gravity that install_regions sets, not the offsets: a block whose text was deleted
// later also has equal ends, yet isn't marked empty.
bool block_is_empty(const std::pair<RegionPoint, RegionPoint>& block) { return block.second.left_gravity; }

std::optional<std::size_t> block_at_offset(VeskView* view, std::int32_t offset) {
  auto& p = view_private(view);
  for (std::size_t i = 0; i < p.blocks.size(); ++i) {
    if (block_is_empty(p.blocks[i])) continue;
    // Both ends are inclusive, so a caret just after the last character still belongs to the
    // block.
    if (point_offset(view, p.blocks[i].first) <= offset && offset <= point_offset(view, p.blocks[i].second)) return i;
  }
  return std::nullopt;
}

bool iter_has_tag(const GtkTextIter* iter, const char* name) {
  GtkTextBuffer* buffer = gtk_text_iter_get_buffer(iter);
  GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name);
  return tag && gtk_text_iter_has_tag(iter, tag);
}

namespace {

// Pixels a line keeps above (or below) its text: GTK takes them from the
// tags at the line's start, the highest priority first, else the view's own.
int line_spacing(GtkTextView* tv, const GtkTextIter& in_line, bool above) {
  GtkTextIter start = in_line;
  gtk_text_iter_set_line_offset(&start, 0);
  const char* set = above ? "pixels-above-lines-set" : "pixels-below-lines-set";
  const char* value = above ? "pixels-above-lines" : "pixels-below-lines";
  int pixels = above ? gtk_text_view_get_pixels_above_lines(tv) : gtk_text_view_get_pixels_below_lines(tv);
  GSList* tags = gtk_text_iter_get_tags(&start);  // lowest priority first
  // No early exit: each later tag that sets the value overwrites the earlier one, which leaves
  // that of the highest priority. Only the list is freed, as GTK keeps the tags.
  for (GSList* t = tags; t; t = t->next) {
    gboolean is_set = FALSE;
    g_object_get(t->data, set, &is_set, nullptr);
    if (is_set) g_object_get(t->data, value, &pixels, nullptr);
  }
  g_slist_free(tags);
  return pixels;
}

}  // namespace

std::pair<int, int> line_text_span(VeskView* view, const GtkTextIter& iter) {
  auto* tv = GTK_TEXT_VIEW(view);
  int y = 0, h = 0;
  gtk_text_view_get_line_yrange(tv, &iter, &y, &h);
  // A line at y 100 and 40 high, with 8 above and 12 below, gives {108, 128}.
  return {y + line_spacing(tv, iter, true), y + h - line_spacing(tv, iter, false)};
}

// From the top of the start's text to the bottom of the end's, as the
// iterators' locations give them, but read from the line heights (see
// line_text_span).
std::optional<std::pair<float, float>> block_y_range(VeskView* view, const RegionPoint& start, const RegionPoint& end) {
  GtkTextIter s = point_iter(view, start);
  GtkTextIter e = point_iter(view, end);
  // A folded block ends in hidden text, which has no height of its own, so the end of the start's
  // line stands in. The check for a line end matters: from there GTK would move on to the end of
  // the next line.
  if (iter_has_tag(&e, "hidden")) {
    e = s;
    if (!gtk_text_iter_ends_line(&e)) gtk_text_iter_forward_to_line_end(&e);
  }
  const float y0 = static_cast<float>(line_text_span(view, s).first);
  const float y1 = static_cast<float>(line_text_span(view, e).second);
  if (y1 > y0) return std::make_pair(y0, y1);
  return std::nullopt;
}

// Looks past `from`, never at it. Backwards, `from` may be the number of blocks or more, which
// starts at the last one. Testing i before it is decreased lets the loop reach 0 without the
// unsigned index wrapping.
std::optional<std::size_t> next_visible_block(VeskView* view, bool forward, std::size_t from) {
  auto& p = view_private(view);
  auto visible = [&](std::size_t i) {
    GtkTextIter s = point_iter(view, p.blocks[i].first);
    return !iter_has_tag(&s, "hidden");
  };
  if (forward) {
    for (std::size_t i = from + 1; i < p.blocks.size(); ++i)
      if (visible(i)) return i;
  } else {
    for (std::size_t i = std::min(from, p.blocks.size()); i-- > 0;)
      if (visible(i)) return i;
  }
  return std::nullopt;
}

std::string block_position_text(VeskView* view, std::size_t index) {
  // Counts from one and includes hidden blocks: index 0 of 12 gives " · 1/12".
  return " \u00b7 " + std::to_string(index + 1) + "/" + std::to_string(view_private(view).blocks.size());
}

// Finding the mark by name keeps a single one per buffer. It is created with left gravity, so text
// put in at that place goes after it.
MarkRef set_scroll_mark(GtkTextBuffer* buffer, const GtkTextIter* iter) {
  GtkTextMark* mark = gtk_text_buffer_get_mark(buffer, "vesk-scroll");
  if (mark)
    gtk_text_buffer_move_mark(buffer, mark, iter);
  else
    mark = gtk_text_buffer_create_mark(buffer, "vesk-scroll", iter, TRUE);
  return MarkRef::retain(mark);
}

}  // namespace vesk
