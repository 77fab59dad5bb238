#include "app/window/document/render_document.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>

#include "app/edit/task_range.hpp"
#include "app/highlight/highlight.hpp"
#include "app/highlight/language.hpp"
#include "app/render/live_style.hpp"
#include "app/render/render.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"
#include "app/window/document/folds.hpp"
#include "app/window/document/layout.hpp"
#include "app/window/document/patch_buffer.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/editing/edit_guards.hpp"
#include "core/links.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t REHIGHLIGHT_LIMIT = 2000000;

GtkTextBuffer* view_buffer(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

// Tags are found through the tag set: most of them have no name in GTK's table.
void apply_range(GtkTextBuffer* buffer, const TagSet& tags, std::string_view tag, int start, int end, bool on) {
  GtkTextTag* t = lookup_tag(tags, tag);
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, start);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, end);
  if (on)
    gtk_text_buffer_apply_tag(buffer, t, &a, &b);
  else
    gtk_text_buffer_remove_tag(buffer, t, &a, &b);
}

void apply_whole(GtkTextBuffer* buffer, const TagSet& tags, std::string_view tag) {
  apply_range(buffer, tags, tag, 0, gtk_text_buffer_get_char_count(buffer), true);
}

// Wikilinks whose note isn't in the vault are drawn as unresolved.
void mark_unresolved_links(GtkTextBuffer* buffer, const TagSet& tags, const RenderedDoc& doc,
                           const std::optional<fs::path>& path) {
  const auto vault = vault_path();
  if (!vault) return;
  bool any = false;
  for (const auto& link : doc.links)
    if (link.target.note() && !link.target.note()->name.empty()) any = true;
  if (!any) return;
  std::vector<NoteEntry> notes;
  scan_notes(*vault, *vault, notes);
  std::set<std::string> names;
  for (const auto& n : notes) names.insert(to_lower(lossy_utf8(n.path.stem().native())));
  GtkTextTag* wikilink = lookup_tag(tags, "wikilink");
  GtkTextTag* unresolved = lookup_tag(tags, "unresolved");
  std::vector<TagRun> off, on;
  for (const auto& link : doc.links) {
    const auto* note = link.target.note();
    if (!note || note->name.empty()) continue;
    const bool resolved = note->name.find('/') == std::string::npos
                              ? names.count(to_lower(note->name)) > 0
                              : resolve_wikilink(*vault, path, note->name).has_value();
    if (resolved) continue;
    off.push_back({wikilink, link.start, link.end});
    on.push_back({unresolved, link.start, link.end});
  }
  retag(buffer, std::move(off), std::move(on));
}

void hide_done_tasks(GtkTextBuffer* buffer, const TagSet& tags, const RenderedDoc& doc, std::string_view source) {
  auto line_end = [buffer](std::int32_t offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
    if (!gtk_text_iter_ends_line(&it)) gtk_text_iter_forward_to_line_end(&it);
    return gtk_text_iter_get_offset(&it);
  };
  GtkTextTag* hidden = lookup_tag(tags, "hidden");
  std::vector<TagRun> runs;
  for (const auto& task : doc.tasks) {
    if (!task.ticked) continue;
    const TaskTextRange r = task_text_range(line_end, doc.blocks, source, task.source_offset, task.buffer_offset);
    const auto range = r.block_range.value_or(std::make_pair(r.start, r.end));
    runs.push_back({hidden, range.first, range.second});
  }
  retag(buffer, {}, std::move(runs));
}

// A callout's title line without its fold marker, which shows the state and
// so always differs between a folded title and a freshly rendered open one.
std::string fold_title(GtkTextBuffer* buffer, const Fold& fold) {
  std::string line = line_text_at(buffer, fold.title_offset + 1);
  std::size_t first = 0;
  if (!line.empty()) decode_utf8(line, first);
  return line.substr(first);
}

void keep_folds(WindowState& w, GtkTextBuffer* fresh, RenderedDoc& doc) {
  const auto& old = w.doc.rendered.folds;
  for (std::size_t i = 0; i < std::min(old.size(), doc.folds.size()); ++i) {
    if (old[i].open == doc.folds[i].open) continue;
    if (fold_title(view_buffer(w), old[i]) != fold_title(fresh, doc.folds[i])) continue;
    doc.folds[i].open = old[i].open;
    apply_fold(fresh, *w.tags, doc.folds[i]);
  }
}

void drop_unused_table_tags(WindowState& w) {
  auto& tags = w.tags->table_tags;
  for (auto& t : tags)
    if (!t.used) gtk_text_tag_table_remove(w.tag_table, t.text_tag.get());
  tags.erase(std::remove_if(tags.begin(), tags.end(), [](const TableTag& t) { return !t.used; }), tags.end());
}

void set_view_mode(WindowState& w, bool code) {
  auto& p = view_private(w.view);
  GtkTextView* tv = GTK_TEXT_VIEW(w.view);
  if (code) {
    p.line_numbers = true;
    gtk_text_view_set_wrap_mode(tv, w.doc.wrap ? GTK_WRAP_CHAR : GTK_WRAP_NONE);
    gtk_scrolled_window_set_policy(w.scroller, w.doc.wrap ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_add_css_class(GTK_WIDGET(w.view), "code");
    gtk_text_view_set_top_margin(tv, 22);
    gtk_text_view_set_left_margin(tv, 72);
    gtk_text_view_set_right_margin(tv, 28);
    p.left_margin = 64;
    gtk_widget_queue_draw(GTK_WIDGET(w.view));
  } else {
    p.line_numbers = false;
    gtk_text_view_set_wrap_mode(tv, GTK_WRAP_WORD_CHAR);
    gtk_scrolled_window_set_policy(w.scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_remove_css_class(GTK_WIDGET(w.view), "code");
    gtk_text_view_set_top_margin(tv, 52);
    layout_margins(w, page_width(w));
  }
}

// GTK lays out again every line of a buffer whose tag changes, even to the
// value it had: a tag is set only when the value is new.
void set_tag_int(GtkTextTag* tag, const char* property, std::int32_t value) {
  int now = 0;
  gboolean set = FALSE;
  g_object_get(tag, property, &now, (std::string(property) + "-set").c_str(), &set, nullptr);
  if (!set || now != value) g_object_set(tag, property, value, nullptr);
}

void set_tag_ints(GtkTextTag* tag, const TagMargin& m) {
  set_tag_int(tag, "left-margin", m.left);
  if (m.indent) set_tag_int(tag, "indent", *m.indent);
  if (m.right) set_tag_int(tag, "right-margin", *m.right);
}

void set_tab(GtkTextTag* tag, std::int32_t px) {
  PangoTabArray* tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, px);
  g_object_set(tag, "tabs", tabs, nullptr);
  pango_tab_array_free(tabs);
}

bool run_less(const TagRun& a, const TagRun& b) {
  return std::tie(a.tag, a.start, a.end) < std::tie(b.tag, b.start, b.end);
}

// Runs by tag and start, overlapping or touching ones of a tag joined, as a
// buffer holds them.
std::vector<TagRun> merged(std::vector<TagRun> runs) {
  std::erase_if(runs, [](const TagRun& r) { return r.start >= r.end; });
  std::sort(runs.begin(), runs.end(), run_less);
  std::vector<TagRun> out;
  for (const TagRun& r : runs) {
    if (!out.empty() && out.back().tag == r.tag && r.start <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

// The runs of `tags` in the buffer, in the order of merged(), by one walk
// over its toggles.
std::vector<TagRun> runs_in_buffer(GtkTextBuffer* buffer, const std::vector<GtkTextTag*>& tags) {
  auto wanted = [&](gpointer tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); };
  std::vector<TagRun> runs;
  std::vector<std::pair<GtkTextTag*, std::int32_t>> open;
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(buffer, &it);
  GSList* first = gtk_text_iter_get_tags(&it);
  for (GSList* t = first; t; t = t->next)
    if (wanted(t->data)) open.emplace_back(GTK_TEXT_TAG(t->data), 0);
  g_slist_free(first);
  while (gtk_text_iter_forward_to_tag_toggle(&it, nullptr)) {
    const std::int32_t at = gtk_text_iter_get_offset(&it);
    GSList* off = gtk_text_iter_get_toggled_tags(&it, FALSE);
    for (GSList* t = off; t; t = t->next) {
      const auto o = std::find_if(open.begin(), open.end(), [&](const auto& x) { return x.first == t->data; });
      if (o == open.end()) continue;
      runs.push_back({o->first, o->second, at});
      open.erase(o);
    }
    g_slist_free(off);
    GSList* on = gtk_text_iter_get_toggled_tags(&it, TRUE);
    for (GSList* t = on; t; t = t->next)
      if (wanted(t->data)) open.emplace_back(GTK_TEXT_TAG(t->data), at);
    g_slist_free(on);
  }
  for (const auto& [tag, from] : open) runs.push_back({tag, from, gtk_text_buffer_get_char_count(buffer)});
  std::sort(runs.begin(), runs.end(), run_less);
  return runs;
}

void rerender_keeping_place(WindowState& w) {
  // A place still held (the width changed moments ago) is the reader's; the
  // top block seen now may be an unsettled layout's.
  const ReadingAnchor anchor = held_place(w).value_or(scroll_anchor(w));
  restore_location(w, anchor);
}

}  // namespace

std::int32_t page_width(WindowState& w) {
  GtkAdjustment* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(w.view));
  const double page = h ? gtk_adjustment_get_page_size(h) : 0;
  if (!(page > 0)) return 980;
  return page >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(page);
}

GtkTextBuffer* new_edit_buffer(WindowState& w) {
  GtkTextBuffer* buffer = gtk_text_buffer_new(w.tag_table);
  gtk_text_buffer_set_enable_undo(buffer, FALSE);
  connect_edit_guards(w, buffer);
  return buffer;
}

bool render_document(WindowState& w) {
  const DocumentKind kind = w.doc.kind;
  const std::string source = w.doc.source;
  const auto path = w.doc.path;
  const std::int32_t width = page_width(w);

  GtkTextBuffer* fresh = new_edit_buffer(w);
  RenderedDoc doc;
  if (kind.is_code()) {
    // Coloured as it goes in: a minified file is one line of many colours.
    std::vector<TagRun> runs;
    if (kind.language) runs = highlight_runs(*w.tags, 0, source, highlight_code(*kind.language, source));
    insert_tagged(fresh, source, std::move(runs));
    apply_whole(fresh, *w.tags, "codefile");
    doc.word_count = count_lines(source);
  } else {
    if (kind.is_note()) layout_margins(w, width);
    doc = render_markdown(fresh, *w.tags, source);
  }
  if (kind.is_note()) mark_unresolved_links(fresh, *w.tags, doc, path);
  if (w.doc.hide_done) hide_done_tasks(fresh, *w.tags, doc, source);

  bool patched = false;
  if (kind.is_note() && path && w.last_rendered && *w.last_rendered == *path) {
    keep_folds(w, fresh, doc);
    GtkTextBuffer* current = view_buffer(w);
    if (current != fresh) {
      w.suppress_changed = true;
      patch_buffer(current, fresh,
                   {lookup_tag(*w.tags, "locked"), lookup_tag(*w.tags, "match"), lookup_tag(*w.tags, "match_cur")});
      w.suppress_changed = false;
      patched = true;
      measure_visible_lines(w);
    }
  }
  // The view takes its mode before a new buffer goes in: GTK 4.8's line cache
  // can be left with lines of the old buffer when the wrap mode and font
  // change after the swap.
  set_view_mode(w, kind.is_code());
  if (!patched) {
    snapshot_transition(w);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(fresh, &start);
    gtk_text_buffer_place_cursor(fresh, &start);
    // GTK 4.8's line cache may still hold lines of the old buffer until the
    // next layout; the buffer lives until then so a position query made in
    // this turn (a second key before the frame) finds no freed lines.
    release_buffer_later(GTK_TEXT_BUFFER(g_object_ref(view_buffer(w))));
    gtk_text_view_set_buffer(GTK_TEXT_VIEW(w.view), fresh);
    w.relayout_pending = true;
  }
  release_buffer_later(fresh);
  w.last_rendered = (kind.is_note() && path) ? path : std::nullopt;
  drop_unused_table_tags(w);

  std::vector<std::pair<std::int32_t, std::int32_t>> blocks;
  for (const auto& b : doc.blocks) blocks.emplace_back(b.buffer_start, b.buffer_end);
  std::vector<std::pair<std::int32_t, bool>> tasks;
  for (const auto& t : doc.tasks) tasks.emplace_back(t.buffer_offset, t.ticked != 0);
  install_regions(w.view, doc.decorations, blocks, tasks);
  w.doc.rendered = std::move(doc);
  w.doc.selection_anchor.reset();
  w.doc.find_matches.clear();
  view_private(w.view).highlight.reset();
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
  return patched;
}

bool layout_margins(WindowState& w, std::int32_t width) {
  TagSet& tags = *w.tags;
  const std::int32_t m = reading_margin(tags.font_px, width);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(w.view), m);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(w.view), m);
  view_private(w.view).left_margin = m;
  gtk_widget_queue_draw(GTK_WIDGET(w.view));

  const std::int32_t m0 = tags.side_margin, w0 = tags.view_width;
  tags.side_margin = m;
  tags.view_width = width;
  for (auto& t : tags.table_tags)
    set_tag_int(t.text_tag.get(), "left-margin", table_left_margin(t.width, width, m, t.quoted));

  bool relayout = false;
  const std::int32_t old_limit = table_width_limit(w0, m0), new_limit = table_width_limit(width, m);
  if (old_limit != new_limit) {
    const std::int32_t smaller = std::min(old_limit, new_limit);
    relayout = std::any_of(tags.table_tags.begin(), tags.table_tags.end(),
                           [smaller](const TableTag& t) { return t.used && t.natural_width > smaller; });
  }
  for (const auto& margin : tag_margins(m, tags.font_px)) set_tag_ints(lookup_tag(tags, margin.tag), margin);
  return relayout;
}

void set_text_size(WindowState& w, std::uint32_t percent) {
  w.tags->font_px = percent * 17.0 / 100;
  const auto stops = edit_tab_stops(w.tags->font_px);
  set_tab(lookup_tag(*w.tags, "edit"), stops[0]);
  set_tab(lookup_tag(*w.tags, "edit_mono"), stops[1]);
  if (!w.doc.kind.is_note()) return;
  layout_margins(w, page_width(w));
  if (!w.edit) rerender_keeping_place(w);
}

void on_page_width_changed(WindowState& w, GtkAdjustment* adjustment) {
  const double page = gtk_adjustment_get_page_size(adjustment);
  const auto width = static_cast<std::int32_t>(std::clamp(page, 0.0, static_cast<double>(INT32_MAX)));
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  add_idle(200, [weak, width] {
    with_window(weak, [width](WindowState& win) {
      if (!win.doc.kind.is_note() || !layout_margins(win, width)) return;
      if (win.resize_timer) g_source_remove(win.resize_timer);
      std::weak_ptr<WindowState> again = win.weak_from_this();
      win.resize_timer = add_timeout(150, [again] {
        with_window(again, [](WindowState& x) {
          x.resize_timer = 0;
          if (x.doc.kind.is_note() && !x.edit) rerender_keeping_place(x);
        });
        return false;
      });
    });
    return false;
  });
}

void schedule_rehighlight(WindowState& w) {
  if (w.doc.rehighlight_timer) g_source_remove(w.doc.rehighlight_timer);
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  w.doc.rehighlight_timer = add_timeout(200, [weak] {
    with_window(weak, [](WindowState& x) {
      x.doc.rehighlight_timer = 0;
      if (x.edit && x.edit->whole_note)
        restyle_edit_region(x);
      else
        highlight_code_file(x);
    });
    return false;
  });
}

void highlight_code_file(WindowState& w) {
  if (!w.doc.kind.is_code()) return;
  GtkTextBuffer* buffer = view_buffer(w);
  apply_whole(buffer, *w.tags, "codefile");
  if (!w.doc.kind.language) return;
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  char* text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  const std::string_view view(text);
  if (view.size() <= REHIGHLIGHT_LIMIT) {
    std::vector<GtkTextTag*> colours;
    for (auto name : HIGHLIGHT_NAMES) colours.push_back(lookup_tag(*w.tags, "syn:" + std::string(name)));
    std::vector<TagRun> now = merged(highlight_runs(*w.tags, 0, view, highlight_code(*w.doc.kind.language, view)));
    std::vector<TagRun> before = runs_in_buffer(buffer, colours);
    // After an edit most colours stand where they stood: only the others
    // change, while crowded lines are cut (GTK takes a toggle off or puts
    // one on at the cost of the line).
    std::vector<TagRun> off, on;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(off), run_less);
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(on), run_less);
    const bool suppressed = std::exchange(w.suppress_changed, true);
    retag(buffer, std::move(off), std::move(on));
    w.suppress_changed = suppressed;
  }
  g_free(text);
}

void restyle_edit_region(WindowState& w) {
  if (!w.edit) return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view));
  GtkTextMark* start_mark = gtk_text_buffer_get_mark(buffer, EDIT_START_MARK);
  GtkTextMark* end_mark = gtk_text_buffer_get_mark(buffer, EDIT_END_MARK);
  if (!start_mark || !end_mark) return;
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_mark(buffer, &a, start_mark);
  gtk_text_buffer_get_iter_at_mark(buffer, &b, end_mark);
  char* raw = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  const std::string text(raw);
  g_free(raw);
  gtk_text_buffer_remove_all_tags(buffer, &a, &b);
  gtk_text_buffer_apply_tag(buffer, lookup_tag(*w.tags, "body"), &a, &b);
  gtk_text_buffer_apply_tag(buffer, lookup_tag(*w.tags, "edit"), &a, &b);
  const StyleContext ctx = make_style_context(buffer, *w.tags, text, gtk_text_iter_get_offset(&a));
  const bool suppressed = std::exchange(w.suppress_changed, true);
  style_source(ctx);
  w.suppress_changed = suppressed;
  // Styling a crowded line cuts it for a while, which ends the iterators' life.
  gtk_text_buffer_get_iter_at_mark(buffer, &a, start_mark);
  gtk_text_buffer_get_iter_at_mark(buffer, &b, end_mark);

  const std::size_t first_end = std::min(text.find('\n'), text.size());
  for (GtkTextTag* tag : w.edit_first_line_tags) {
    GtkTextIter x = a, y;
    gtk_text_buffer_get_iter_at_offset(buffer, &y, ctx.base + ctx.char_at(first_end));
    gtk_text_buffer_apply_tag(buffer, tag, &x, &y);
  }
  const std::size_t nl = text.rfind('\n');
  const std::size_t last_start = nl == std::string::npos ? 0 : nl + 1;
  for (GtkTextTag* tag : w.edit_last_line_tags) {
    GtkTextIter x, y = b;
    gtk_text_buffer_get_iter_at_offset(buffer, &x, ctx.base + ctx.char_at(last_start));
    gtk_text_buffer_apply_tag(buffer, tag, &x, &y);
  }
}

}  // namespace vesk
