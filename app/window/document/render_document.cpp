#include "app/window/document/render_document.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <tuple>
#include <utility>

#include "app/edit/task_range.hpp"
#include "app/highlight/highlight.hpp"
#include "app/highlight/language.hpp"
#include "app/render/comments.hpp"
#include "app/render/live_style.hpp"
#include "app/render/render.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tags.hpp"
#include "app/window/document/folds.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/layout.hpp"
#include "app/window/document/patch_buffer.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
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

// Wikilinks whose note isn't in the vault are drawn as unresolved. One
// listing of the vault serves every link, taken at the first that needs it;
// whether a note exists does not need its time.
class UnresolvedLinks {
 public:
  explicit UnresolvedLinks(std::optional<fs::path> path) : path_(std::move(path)) {}

  // Marks `links`, rendered into `buffer` with their wikilink tag.
  void mark(GtkTextBuffer* buffer, const TagSet& tags, std::span<const Link> links) {
    std::vector<TagRun> off, on;
    for (const auto& link : links) {
      const auto* note = link.target.note();
      if (!note || note->name.empty() || !listed()) continue;
      if (wikilink_found(*index_, **vault_, path_, note->name)) continue;
      off.push_back({lookup_tag(tags, "wikilink"), link.start, link.end});
      on.push_back({lookup_tag(tags, "unresolved"), link.start, link.end});
    }
    retag(buffer, std::move(off), std::move(on));
  }

 private:
  bool listed() {
    if (!vault_) {
      vault_ = vault_path();
      if (!*vault_) return false;
      std::vector<NoteEntry> notes;
      scan_notes(**vault_, **vault_, notes, false);
      index_ = index_notes(std::move(notes));
    }
    return vault_->has_value();
  }

  std::optional<fs::path> path_;
  std::optional<std::optional<fs::path>> vault_;  // looked for once
  std::optional<NoteIndex> index_;
};

void hide_done_tasks(GtkTextBuffer* buffer, const TagSet& tags, const RenderedDoc& doc, std::string_view source) {
  auto line_end = [buffer](std::int32_t offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
    if (!gtk_text_iter_ends_line(&it)) gtk_text_iter_forward_to_line_end(&it);
    return gtk_text_iter_get_offset(&it);
  };
  GtkTextTag* hidden = lookup_tag(tags, "hidden");
  std::vector<const TaskMark*> ticked;
  std::vector<std::int32_t> boxes;
  for (const auto& task : doc.tasks) {
    if (!task.ticked) continue;
    ticked.push_back(&task);
    boxes.push_back(task.buffer_offset);
  }
  const std::vector<std::optional<std::size_t>> holders = blocks_holding(doc.blocks, boxes);
  std::vector<TagRun> runs;
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    const auto holder = holders[i] ? std::span(doc.blocks).subspan(*holders[i], 1) : std::span<const Block>();
    const TaskTextRange r = task_text_range(line_end, holder, source, ticked[i]->source_offset, ticked[i]->buffer_offset);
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

// A place still held (the width changed moments ago) is the reader's; the
// top block seen now may be an unsettled layout's.
ReadingAnchor reader_place(WindowState& w) { return held_place(w).value_or(scroll_anchor(w)); }

void rerender_keeping_place(WindowState& w) { restore_location(w, reader_place(w)); }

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
  // Guarded before any key can reach it.
  w.hooks.guard_buffer(w, buffer);
  return buffer;
}

// A long note's parse on a thread of its own: the block structure of a few
// megabytes takes a large part of a second, which the windows need meanwhile.
// The window takes the result when it is ready, or waits for it when an
// action needs the whole note.
class AsidePreparation {
 public:
  // Starts preparing `source`; `ready` runs on the main loop once it is done.
  static std::shared_ptr<AsidePreparation> start(std::shared_ptr<const std::string> source,
                                                 std::function<void()> ready) {
    auto job = std::make_shared<AsidePreparation>();
    std::thread([job, source = std::move(source), ready = std::move(ready)]() mutable {
      std::optional<PreparedNote> prepared;
      try {
        prepared.emplace(*source);
      } catch (...) {
        // Prepared again on the main loop, which answers the failure as it would have.
      }
      {
        const std::lock_guard<std::mutex> lock(job->mutex_);
        job->result_ = std::move(prepared);
        job->done_ = true;
      }
      job->changed_.notify_all();
      add_idle(G_PRIORITY_DEFAULT, [ready = std::move(ready)] {
        ready();
        return false;
      });
    }).detach();
    return job;
  }

  // The prepared note, once; empty when the thread could not prepare it.
  std::optional<PreparedNote> wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    return std::exchange(result_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::optional<PreparedNote> result_;
};

// A long note going into the view's buffer a piece at a time.
struct NoteLoad {
  NoteLoad() = default;
  NoteLoad(const NoteLoad&) = delete;
  NoteLoad& operator=(const NoteLoad&) = delete;
  // A buffer left unshown (the load was dropped, or patched into the view's)
  // is let go while the main loop is idle: freeing it at once costs GTK a
  // walk over all its tags.
  ~NoteLoad() {
    if (buffer) release_buffer_later(buffer.release());
  }

  // What the render reads: it outlives the render and the thread preparing it.
  std::shared_ptr<const std::string> source;
  std::shared_ptr<AsidePreparation> preparing;  // until the render begins
  std::optional<fs::path> path;
  Ref<GtkTextBuffer> buffer;
  std::optional<NoteRender> render;
  std::optional<JumpTarget> target;  // where to land once it is all in
  // Links are marked piece by piece, as they come: all at the end would hold
  // the window as long as several pieces.
  std::optional<UnresolvedLinks> unresolved;
  std::size_t links_marked = 0;
  // Boxes and task boxes already drawn while a new note comes in.
  std::size_t decorations_shown = 0, tasks_shown = 0;
  // The note shown rendered again (for another width): the pieces go into a
  // buffer of their own while the view keeps showing `shown`, which takes
  // the differences once all is in; the reader then returns to `anchor`.
  // Compared only, never used: the view holds it.
  const GtkTextBuffer* shown = nullptr;
  std::optional<ReadingAnchor> anchor;
  bool select = true;  // the anchor's block selected on return
  // Once all is rendered: its records, and the patch into `shown` being worked out.
  std::optional<RenderedDoc> done;
  std::unique_ptr<BufferPatch> patch;
};

namespace {

bool begun(const NoteLoad& load) { return load.render || load.done; }

PieceLoading& piece_loading() {
  // Notes of up to two megabytes render at once, in about a second here;
  // longer ones would hold every window of the service for longer.
  static PieceLoading settings{2u << 20, 25000, 2u << 20};
  return settings;
}

// Links without a note and hidden done tasks, on the buffer rendered into.
void mark_links_and_tasks(WindowState& w, GtkTextBuffer* buffer, const RenderedDoc& doc, std::string_view source,
                          const std::optional<fs::path>& path, bool note) {
  if (note) UnresolvedLinks(path).mark(buffer, *w.tags, doc.links);
  if (w.doc.hide_done) hide_done_tasks(buffer, *w.tags, doc, source);
}

// The links of the pieces rendered since the last call.
void mark_new_links(WindowState& w, NoteLoad& load) {
  const std::vector<Link>& links = load.render->so_far().links;
  if (load.links_marked == links.size()) return;
  load.unresolved->mark(load.buffer.get(), *w.tags, std::span(links).subspan(load.links_marked));
  load.links_marked = links.size();
}

// The boxes and task boxes of the pieces rendered since the last call, for a
// note shown as it comes in: its first screen looks as it will.
void show_new_regions(WindowState& w, NoteLoad& load) {
  if (load.shown) return;
  const RenderedDoc& doc = load.render->so_far();
  const std::size_t settled = load.render->decorations_settled();
  std::vector<std::pair<std::int32_t, bool>> tasks;
  for (std::size_t k = load.tasks_shown; k < doc.tasks.size(); ++k)
    tasks.emplace_back(doc.tasks[k].buffer_offset, doc.tasks[k].ticked != 0);
  const std::size_t from = std::min(load.decorations_shown, settled);
  append_regions(w.view, std::span(doc.decorations).subspan(from, settled - from), tasks);
  load.decorations_shown = settled;
  load.tasks_shown = doc.tasks.size();
}

// The view's regions and the window's records of a new rendering; none yet
// while it is loading.
void settle_rendered(WindowState& w, RenderedDoc doc, const std::optional<fs::path>& path, bool note) {
  w.last_rendered = (note && path && !w.doc.loading) ? path : std::nullopt;
  if (!w.doc.loading) drop_unused_table_tags(w);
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
}

std::vector<GtkTextTag*> transient_tags(WindowState& w) {
  return {lookup_tag(*w.tags, "locked"), lookup_tag(*w.tags, "match"), lookup_tag(*w.tags, "match_cur")};
}

// Takes a worked-out patch into the view's buffer.
void apply_patch(WindowState& w, BufferPatch& patch) {
  // The regions shown give way to the fresh ones once the patch is in; left,
  // each of the patch's changes would move them all (a long note has
  // hundreds of thousands).
  install_regions(w.view, {}, {}, {});
  w.suppress_changed = true;
  patch.apply();
  w.suppress_changed = false;
  measure_visible_lines(w);
}

// A fresh rendering of the note shown goes into the view's own buffer where
// it differs, so that the reader's place stays; true when it did.
bool patch_into_view(WindowState& w, GtkTextBuffer* fresh, RenderedDoc& doc) {
  keep_folds(w, fresh, doc);
  GtkTextBuffer* current = view_buffer(w);
  if (current == fresh) return false;
  BufferPatch patch(current, fresh, transient_tags(w));
  apply_patch(w, patch);
  return true;
}

// Puts a new buffer into the view behind the crossfade.
void swap_in(WindowState& w, GtkTextBuffer* fresh) {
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

// The rendering once all of it is in: its records taken, the buffer given
// what the one shown has (hidden tasks, folds), and for a note rendered again
// beside the shown one, the comparison of the two begun.
void end_render(WindowState& w, NoteLoad& load) {
  mark_new_links(w, load);
  load.done = load.render->finish();
  load.render.reset();
  if (w.doc.hide_done) hide_done_tasks(load.buffer.get(), *w.tags, *load.done, *load.source);
  if (!load.shown) return;
  keep_folds(w, load.buffer.get(), *load.done);
  load.patch = std::make_unique<BufferPatch>(view_buffer(w), load.buffer.get(), transient_tags(w));
}

// What waits for the note runs from the main loop, never inside the load's
// own steps or inside the action that ended a load, so that it keeps its
// order. While it runs, nothing else waits: an action that starts another
// long load leaves the rest (after what it queued itself) waiting for that.
void run_waiting_later(WindowState& w) {
  if (w.doc.waiting.empty()) return;
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  add_idle(G_PRIORITY_DEFAULT, [weak] {
    std::vector<std::function<void(WindowState&)>> pending;
    if (const auto x = weak.lock(); x && !x->doc.loading) pending = std::exchange(x->doc.waiting, {});
    std::size_t next = 0;
    while (next < pending.size()) {
      const auto x = weak.lock();  // an action may close the window
      if (!x) return false;
      if (x->doc.loading) break;
      auto action = std::move(pending[next++]);
      action(*x);
    }
    if (const auto x = weak.lock()) {
      for (; next < pending.size(); ++next) x->doc.waiting.push_back(std::move(pending[next]));
      update_status(*x);
    }
    return false;
  });
}

void finish_load(WindowState& w) {
  std::shared_ptr<NoteLoad> load = std::exchange(w.doc.loading, nullptr);
  run_waiting_later(w);
  if (load->render) end_render(w, *load);
  RenderedDoc doc = std::move(*load->done);
  const bool patched = load->patch != nullptr;
  if (patched) apply_patch(w, *load->patch);
  load->patch.reset();
  if (load->shown) set_view_mode(w, false);
  settle_rendered(w, std::move(doc), load->path, true);
  update_status(w);
  if (load->anchor) return_to_anchor(w, *load->anchor, patched, load->select);
  if (load->target) jump_to_target(w, *load->target);
}

// Whether the view shows what the load is for: its own buffer, or the one
// it is to be patched into.
bool still_shown(WindowState& w, const NoteLoad& load) {
  return view_buffer(w) == (load.shown ? load.shown : load.buffer.get());
}

// One piece of the note still loading; false once nothing is left to do.
bool load_piece(WindowState& w, const std::shared_ptr<NoteLoad>& load) {
  if (w.doc.loading != load) return false;  // rendered again meanwhile
  if (!still_shown(w, *load)) {  // the view shows something else now
    w.doc.loading.reset();
    run_waiting_later(w);
    return false;
  }
  const std::int64_t deadline = g_get_monotonic_time() + piece_loading().slice_us;
  if (load->render) {
    if (!load->render->step(deadline)) {
      mark_new_links(w, *load);
      show_new_regions(w, *load);
      return true;
    }
    end_render(w, *load);
    if (load->patch) return true;  // its comparison begins in a turn of its own
  }
  // Compared with the shown one a slice at a time too: both are long.
  if (load->patch && !load->patch->step(deadline)) return true;
  finish_load(w);
  return false;
}

// The first piece of a note prepared, then the rest from idle callbacks.
void begin_render(WindowState& w, const std::shared_ptr<NoteLoad>& load, std::optional<PreparedNote> prepared) {
  load->preparing.reset();
  if (!prepared) prepared.emplace(*load->source);
  load->render.emplace(load->buffer.get(), *w.tags, std::move(*prepared));
  const bool done = load->render->step(g_get_monotonic_time() + piece_loading().slice_us);
  mark_new_links(w, *load);
  if (done) {
    finish_load(w);
    return;
  }
  if (!load->shown) {  // else the view keeps the rendering it shows until the patch
    RenderedDoc so_far;
    so_far.word_count = load->render->so_far().word_count;  // the status line's count
    settle_rendered(w, std::move(so_far), load->path, false);
    show_new_regions(w, *load);
    update_status(w);
  }
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  add_idle(G_PRIORITY_DEFAULT_IDLE, [weak, load] {
    bool more = false;
    with_window(weak, [&](WindowState& x) { more = load_piece(x, load); });
    return more;
  });
}

// A note too long to render at once: its first screen goes in now (or once
// it is parsed, when that takes long), the rest a piece at a time while the
// main loop is idle. `in_place`: the note shown, rendered again beside it and
// patched into it at the end, the reader then taken back to the anchor.
void start_load(WindowState& w, std::string source, const std::optional<fs::path>& path,
                std::optional<JumpTarget> target, std::optional<ReadingAnchor> in_place = std::nullopt) {
  auto load = std::make_shared<NoteLoad>();
  load->source = std::make_shared<const std::string>(std::move(source));
  load->path = path;
  load->target = std::move(target);
  load->buffer = Ref<GtkTextBuffer>::adopt(new_edit_buffer(w));
  load->unresolved.emplace(path);
  layout_margins(w, page_width(w));
  if (in_place) {
    load->shown = view_buffer(w);
    load->anchor = in_place;
  } else {
    set_view_mode(w, false);
    swap_in(w, load->buffer.get());
  }
  w.doc.loading = load;
  if (in_place && load->source->size() <= piece_loading().aside_above) {
    // Nothing to show at once: the caller finishes its action on what is
    // shown first, and the pieces begin when the loop is idle.
    std::weak_ptr<WindowState> weak = w.weak_from_this();
    add_idle(G_PRIORITY_DEFAULT_IDLE, [weak, load] {
      with_window(weak, [&](WindowState& x) {
        if (x.doc.loading == load && !begun(*load) && still_shown(x, *load)) begin_render(x, load, std::nullopt);
      });
      return false;
    });
    return;
  }
  if (load->source->size() <= piece_loading().aside_above) {
    begin_render(w, load, PreparedNote(*load->source));
    return;
  }
  if (!in_place) {
    RenderedDoc so_far;
    so_far.word_count = count_words(*load->source);  // the status line's count
    settle_rendered(w, std::move(so_far), path, false);
  }
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  load->preparing = AsidePreparation::start(load->source, [weak, load] {
    with_window(weak, [&](WindowState& x) {
      if (x.doc.loading != load || !load->preparing) return;  // gone, or taken meanwhile
      if (!still_shown(x, *load)) {
        x.doc.loading.reset();
        run_waiting_later(x);
        return;
      }
      begin_render(x, load, load->preparing->wait());
    });
  });
}

}  // namespace

PieceLoading set_piece_loading(PieceLoading settings) { return std::exchange(piece_loading(), settings); }

bool waits_for_load(const WindowState& w) { return w.doc.loading || !w.doc.waiting.empty(); }

void when_loaded(WindowState& w, std::function<void(WindowState&)> action) {
  if (!waits_for_load(w)) {
    action(w);
    return;
  }
  w.doc.waiting.push_back(std::move(action));
  if (!w.doc.loading) run_waiting_later(w);
  update_status(w);
}

bool loading_in_place(const WindowState& w) { return w.doc.loading && w.doc.loading->shown; }

void return_when_loaded(WindowState& w, const ReadingAnchor& anchor, bool patched, bool select) {
  if (loading_in_place(w)) {
    w.doc.loading->anchor = anchor;
    w.doc.loading->select = select;
  } else {
    return_to_anchor(w, anchor, patched, select);
  }
}

void jump_when_loaded(WindowState& w, const JumpTarget& target) {
  if (w.doc.loading)
    w.doc.loading->target = target;
  else
    jump_to_target(w, target);
}

bool render_document(WindowState& w) {
  // A load still going starts again (the width changed, say): where it was
  // to land goes with it.
  std::optional<JumpTarget> target;
  std::optional<ReadingAnchor> anchor;
  bool select = true;
  if (w.doc.loading) {
    target = std::move(w.doc.loading->target);
    anchor = w.doc.loading->anchor;
    select = w.doc.loading->select;
  }
  w.doc.loading.reset();
  run_waiting_later(w);  // after the load started below, if one is
  const DocumentKind kind = w.doc.kind;
  const auto path = w.doc.path;
  const bool same_note = kind.is_note() && path && w.last_rendered && *w.last_rendered == *path;
  if (kind.is_note() && w.doc.source.size() > piece_loading().above) {
    // The note shown (changed, read again, or for another width) stays on
    // screen as it is until its new rendering is all in.
    if (same_note && !anchor) anchor = reader_place(w);
    start_load(w, w.doc.source, path, std::move(target), same_note ? anchor : std::nullopt);
    if (w.doc.loading && w.doc.loading->shown) w.doc.loading->select = select;
    return false;
  }
  const std::string source = w.doc.source;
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

  mark_links_and_tasks(w, fresh, doc, source, path, kind.is_note());
  const bool patched = same_note && patch_into_view(w, fresh, doc);
  // The view takes its mode before a new buffer goes in: GTK 4.8's line cache
  // can be left with lines of the old buffer when the wrap mode and font
  // change after the swap.
  set_view_mode(w, kind.is_code());
  if (!patched) swap_in(w, fresh);
  release_buffer_later(fresh);
  settle_rendered(w, std::move(doc), path, kind.is_note());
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
    set_tag_int(t.text_tag.get(), "left-margin", table_left_margin(t.width, width, m, t.quoted, t.item_indent));

  // A table is laid out again when its room changed and it does not fit the smaller one.
  const bool relayout = std::any_of(tags.table_tags.begin(), tags.table_tags.end(), [&](const TableTag& t) {
    const std::int32_t before = table_width_limit(w0, m0, t.quoted, t.item_indent);
    const std::int32_t now = table_width_limit(width, m, t.quoted, t.item_indent);
    return t.used && before != now && t.natural_width > std::min(before, now);
  });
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
  // A view not allocated yet says 0 whenever GTK touches the adjustment: no
  // width at all, and the layout keeps page_width()'s until a real one comes.
  if (!(page > 0)) return;
  const auto width = static_cast<std::int32_t>(std::clamp(page, 0.0, static_cast<double>(INT32_MAX)));
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  add_idle(200, [weak, width] {
    with_window(weak, [width](WindowState& win) {
      if (!win.doc.kind.is_note() || !layout_margins(win, width)) return;
      std::weak_ptr<WindowState> again = win.weak_from_this();
      win.resize_timer = Source(add_timeout(150, [again] {
        with_window(again, [](WindowState& x) {
          x.resize_timer.ended();
          if (x.doc.kind.is_note() && !x.edit) rerender_keeping_place(x);
        });
        return false;
      }));
    });
    return false;
  });
}

void schedule_rehighlight(WindowState& w) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  w.doc.rehighlight_timer = Source(add_timeout(200, [weak] {
    with_window(weak, [](WindowState& x) {
      x.doc.rehighlight_timer.ended();
      if (x.edit && x.edit->whole_note)
        restyle_edit_region(x);
      else
        highlight_code_file(x);
    });
    return false;
  }));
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
    const std::vector<TagRun> now =
        canonical_runs(highlight_runs(*w.tags, 0, view, highlight_code(*w.doc.kind.language, view)));
    const std::vector<TagRun> before = runs_in_buffer(buffer, 0, gtk_text_buffer_get_char_count(buffer), &colours);
    // After an edit most colours stand where they stood: only the others
    // change, while crowded lines are cut (GTK takes a toggle off or puts
    // one on at the cost of the line).
    RunChanges changes = run_changes(before, now);
    const bool suppressed = std::exchange(w.suppress_changed, true);
    retag(buffer, std::move(changes.off), std::move(changes.on));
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
  const std::int32_t start = gtk_text_iter_get_offset(&a), end = gtk_text_iter_get_offset(&b);
  if (!w.edit_style || w.edit_style->buffer() != buffer) w.edit_style = std::make_unique<StyledRegion>(buffer);
  std::string text = w.edit_style->text(start, end);

  StyleContext ctx = make_style_context(buffer, *w.tags, text, start);
  ctx.colours = &w.edit_style->colours;
  std::vector<TagRun> runs = source_style_runs(ctx);
  w.edit_style->colours.next_round();
  runs.push_back({lookup_tag(*w.tags, "body"), start, end});
  runs.push_back({lookup_tag(*w.tags, "edit"), start, end});
  const std::int32_t first_end = ctx.base + ctx.char_at(std::min(text.find('\n'), text.size()));
  for (GtkTextTag* tag : w.edit_first_line_tags) runs.push_back({tag, start, first_end});
  const std::size_t nl = text.rfind('\n');
  const std::int32_t last_start = ctx.base + ctx.char_at(nl == std::string::npos ? 0 : nl + 1);
  for (GtkTextTag* tag : w.edit_last_line_tags) runs.push_back({tag, last_start, end});

  // Only the tags that differ change: after a key most stand where they stood.
  const bool suppressed = std::exchange(w.suppress_changed, true);
  w.edit_style->restyle(start, end, std::move(text), std::move(runs));
  w.suppress_changed = suppressed;
}

}  // namespace vesk
