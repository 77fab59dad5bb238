#include "app/window/reading/find.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "app/gobj.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "app/window/reading/find_text.hpp"

namespace vesk {

std::size_t first_match_from(const std::vector<FindMatch>& matches, std::int32_t top) {
  const auto it = std::find_if(matches.begin(), matches.end(), [top](const FindMatch& m) { return m.start >= top; });
  return it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
}

std::size_t stepped_match(std::size_t current, int delta, std::size_t count) {
  const auto n = static_cast<long long>(count);
  const long long next = (static_cast<long long>(current) + delta) % n;
  return static_cast<std::size_t>(next < 0 ? next + n : next);
}

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

// Where `tag` lies in the buffer, as runs of it.
std::vector<TagRun> runs_of(GtkTextBuffer* buffer, GtkTextTag* tag) {
  std::vector<TagRun> runs;
  const std::int32_t end = gtk_text_buffer_get_char_count(buffer);
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(buffer, &it);
  bool open = gtk_text_iter_has_tag(&it, tag);
  if (open) runs.push_back({tag, 0, end});
  while (gtk_text_iter_forward_to_tag_toggle(&it, tag)) {
    const std::int32_t at = gtk_text_iter_get_offset(&it);
    if (gtk_text_iter_starts_tag(&it, tag)) {
      runs.push_back({tag, at, end});  // to the end unless it ends
      open = true;
    } else if (open) {
      runs.back().end = at;
      open = false;
    }
  }
  return runs;
}

// Takes `tag` off wherever it lies and puts it on `matches`. A crowded line
// is cut meanwhile (GTK tags a line at the cost of its toggles), so marking
// thousands of matches on one line stays linear.
void mark(WindowState& w, GtkTextTag* tag, const std::vector<FindMatch>& matches) {
  GtkTextBuffer* buffer = buffer_of(w);
  std::vector<TagRun> on;
  on.reserve(matches.size());
  for (const FindMatch& m : matches) {
    if (m.parts.empty()) on.push_back({tag, m.start, m.end});
    for (const auto& [start, end] : m.parts) on.push_back({tag, start, end});
  }
  if (w.edit) {
    // While editing, the buffer keeps an undo history: the cuts would go
    // into it. The marks go on as they are.
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    gtk_text_buffer_remove_tag(buffer, tag, &a, &b);
    for (const TagRun& r : on) {
      gtk_text_buffer_get_iter_at_offset(buffer, &a, r.start);
      gtk_text_buffer_get_iter_at_offset(buffer, &b, r.end);
      gtk_text_buffer_apply_tag(buffer, tag, &a, &b);
    }
    return;
  }
  const bool suppressed = std::exchange(w.suppress_changed, true);
  retag(buffer, runs_of(buffer, tag), std::move(on));
  w.suppress_changed = suppressed;
}

bool match_on_screen(WindowState& w, const GtkTextIter& at) {
  GdkRectangle vis, loc;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &at, &loc);
  // The top line may be cut by the view's edge; the reader sees it all the same.
  return loc.y + loc.height > vis.y && loc.y < vis.y + vis.height;
}

// Where `tag` lies; nowhere when there is no such tag.
CharRanges tag_ranges(GtkTextBuffer* buffer, GtkTextTag* tag) {
  CharRanges ranges;
  if (tag)
    for (const TagRun& r : runs_of(buffer, tag)) ranges.push_back({r.start, r.end});
  return ranges;
}

// The rows of the tables the view shows, from their boxes: walking the
// buffer's table tags line by line cost a search over a note of many tables
// more than the search itself.
CharRanges shown_table_rows(VeskView* view) {
  CharRanges rows;
  std::vector<std::int32_t> starts;
  for (const ViewDecoration& d : view_private(view).decorations) {
    if (!d.kind.table()) continue;
    starts.clear();
    for (const RegionPoint& p : d.line_starts) starts.push_back(point_offset(view, p));
    add_table_rows(rows, starts, point_offset(view, d.end));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void close_find_entry(WindowState& w) {
  gtk_widget_set_visible(GTK_WIDGET(w.find_entry), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(w.find_prompt), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(w.message_label), TRUE);
  update_status(w);
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

}  // namespace

std::vector<FindMatch> search_buffer(GtkTextBuffer* buffer, const TagSet* tags, const CharRanges& rows,
                                     std::string_view query, std::size_t limit) {
  if (query.empty()) return {};
  // Searching the buffer itself, one match at a time, fetches the rest of the
  // match's line again for each: on a line of thousands of links that is
  // minutes. The visible text is taken once instead.
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
  ShownLayout layout;
  // The one tag the view knows by its GTK name.
  layout.hidden = tag_ranges(buffer, gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "hidden"));
  if (tags) {
    layout.space_breaks = tag_ranges(buffer, lookup_tag(*tags, "space_break"));
    layout.word_breaks = tag_ranges(buffer, lookup_tag(*tags, "word_break"));
  }
  layout.table_rows = rows;
  const FindText shown = build_find_text(text, layout);
  g_free(text);
  return find_all(shown, query, limit);
}

void find_in_note(WindowState& w, std::string_view query) {
  mark(w, lookup_tag(*w.tags, "match_cur"), {});
  w.doc.find_matches = search_buffer(buffer_of(w), w.tags.get(), shown_table_rows(w.view), query, MAX_FIND_MATCHES);
  mark(w, lookup_tag(*w.tags, "match"), w.doc.find_matches);
  w.doc.current_match = first_match_from(w.doc.find_matches, top_offset(w));
  show_current_match(w);
  update_status(w);
}

void show_current_match(WindowState& w) {
  GtkTextBuffer* buffer = buffer_of(w);
  const auto& matches = w.doc.find_matches;
  if (w.doc.current_match >= matches.size()) {
    mark(w, lookup_tag(*w.tags, "match_cur"), {});
    return;
  }
  const FindMatch& m = matches[w.doc.current_match];
  mark(w, lookup_tag(*w.tags, "match_cur"), {m});
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, m.start);
  // A match the reader already sees stays where it is; scrolling it into the
  // inner part of the view would creep the page with every typed letter.
  if (!match_on_screen(w, at)) {
    end_scroll_hold(w);
    MarkRef mark = set_scroll_mark(buffer, &at);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(w.view), mark.get(), 0.2, FALSE, 0, 0);
  }
  if (const auto block = block_at_offset(w.view, m.start)) {
    const auto count = view_private(w.view).blocks.size();
    if (count > 0) select_block(w.view, std::min(*block, count - 1));
    gtk_widget_queue_draw(GTK_WIDGET(w.view));
  }
}

void step_match(WindowState& w, int delta) {
  const auto count = w.doc.find_matches.size();
  if (count == 0) return;
  w.doc.current_match = stepped_match(w.doc.current_match, delta, count);
  show_current_match(w);
  update_status(w);
}

void open_find_bar(WindowState& w) {
  gtk_widget_set_visible(GTK_WIDGET(w.message_label), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(w.find_prompt), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(w.find_entry), TRUE);
  // Keep the previous search's text, and its place, as it was.
  gtk_entry_grab_focus_without_selecting(w.find_entry);
  update_status(w);
}

void on_find_changed(WindowState& w) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(w.find_entry));
  find_in_note(w, text ? text : "");
}

bool on_find_key(WindowState& w, guint key) {
  switch (key) {
    case GDK_KEY_Escape:
      find_in_note(w, "");
      close_find_entry(w);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      close_find_entry(w);
      return true;
    default:
      return false;
  }
}

void connect_find_entry(WindowState& w) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  connect_signal<void, GtkEditable*>(w.find_entry, "changed", [weak](GtkEditable*) {
    with_window(weak, [](WindowState& x) { on_find_changed(x); });
  });
  // Before the entry's own handling, which would take Return as "activate".
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect_signal<gboolean, GtkEventControllerKey*, guint, guint, GdkModifierType>(
      keys, "key-pressed", [weak](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
        auto x = weak.lock();
        return x && on_find_key(*x, key);
      });
  gtk_widget_add_controller(GTK_WIDGET(w.find_entry), keys);
}

}  // namespace vesk
