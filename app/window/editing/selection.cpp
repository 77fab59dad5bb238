/*
 * Turns a selection into a run of whole blocks and edits, deletes, copies or ticks what the run
 * covers. block_selection finds the run from the anchor and the block cursor, or else from the
 * buffer's own selection, and run_ranges turns it into source bytes and buffer offsets. The
 * actions work out their ranges and text first and clear the selection afterwards, because
 * clearing it removes what the run is computed from. Deleting and ticking hand a complete new
 * source to apply_source, while editing opens one region over the run.
 */
#include "app/window/editing/selection.hpp"

#include <algorithm>

#include "app/edit/edit_text.hpp"
#include "app/edit/note_source.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/status.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/tasks.hpp"

namespace vesk {

// Both ends count as touching. With blocks at 0-10, 11-20 and 21-30, a selection of 12 to 21 gives
// blocks 1 and 2.
std::optional<BlockRun> blocks_under(const std::vector<Block>& blocks, std::int32_t start, std::int32_t end) {
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!first && blocks[i].buffer_end >= start) first = i;
    if (blocks[i].buffer_start <= end) last = i;
  }
  // A selection lying wholly in a gap finds its first block after its last one: 11 to 12 between
  // blocks 0-10 and 14-20 gives first 1 and last 0, so there is no run.
  if (!first || !last || *first > *last) return std::nullopt;
  return BlockRun{*first, *last};
}

// A reversed run or one past the last block gives none, which also covers an anchor that no longer
// fits the block list.
std::optional<SelectionRanges> run_ranges(const std::vector<Block>& blocks, BlockRun run) {
  if (run.first > run.second || run.second >= blocks.size()) return std::nullopt;
  SelectionRanges r;
  r.source_start = blocks[run.first].source_start;
  r.buffer_start = blocks[run.first].buffer_start;
  r.source_end = r.source_start;
  r.buffer_end = r.buffer_start;
  // The furthest end is not always the last block's. If a list item's subtree ends at byte 100 and
  // the run stops at its first child, ending at 40, the range must still reach 100 or it would cut
  // the item's other children off.
  for (std::size_t i = run.first; i <= run.second; ++i) {
    r.source_end = std::max(r.source_end, blocks[i].subtree_source_end);
    r.buffer_end = std::max(r.buffer_end, blocks[i].subtree_buffer_end);
  }
  return r;
}

TaskToggle toggle_tasks_in(std::string_view source, const std::vector<TaskMark>& tasks, std::uint64_t start,
                           std::uint64_t end) {
  std::vector<const TaskMark*> inside;
  for (const auto& t : tasks)
    if (t.source_offset >= start && t.source_offset < end) inside.push_back(&t);
  TaskToggle out;
  out.text = std::string(source);
  // One unticked task is enough to make the direction "tick". With no tasks inside, all_of is
  // true, so the direction is "untick" and `changed` stays 0.
  out.ticked = !std::all_of(inside.begin(), inside.end(), [](const TaskMark* t) { return t->ticked != 0; });
  // Last to first, so that earlier offsets stay valid when a mark changes length.
  for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
    const TaskMark& t = **it;
    // Tasks already in the wanted state are left alone and not counted: of ticked, unticked,
    // unticked, two change.
    if ((t.ticked != 0) == out.ticked) continue;
    // The task goes in as a list of its own with index 0. Its offset comes from the original
    // source but still fits `out.text`, since the changes so far lie after it.
    auto next = toggled_task_source(out.text, {t}, 0);
    if (!next) continue;
    out.text = std::move(*next);
    ++out.changed;
  }
  return out;
}

std::string deleted_message(std::size_t n) {
  return "Deleted " + std::to_string(n) + " block" + (n == 1 ? "" : "s") + " \u00b7 u brings " +
         (n == 1 ? "it" : "them") + " back";
}

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

// The buffer holds its own reference to each mark, so letting go of ours would leave the marks in
// the buffer. They are deleted there first, unless that has already happened.
void drop_highlight(WindowState& w) {
  auto& vp = view_private(w.view);
  if (vp.highlight) {
    GtkTextBuffer* buffer = gtk_text_mark_get_buffer(vp.highlight->first.get());
    if (buffer && !gtk_text_mark_get_deleted(vp.highlight->first.get()))
      gtk_text_buffer_delete_mark(buffer, vp.highlight->first.get());
    if (buffer && !gtk_text_mark_get_deleted(vp.highlight->second.get()))
      gtk_text_buffer_delete_mark(buffer, vp.highlight->second.get());
  }
  vp.highlight.reset();
}

// Both ends are inclusive: a run of 2 to 4 is 3 blocks.
std::size_t run_length(const BlockRun& run) { return run.second - run.first + 1; }

}  // namespace

// The anchor wins over a mouse selection. The block cursor may stand above the anchor, so the two
// are put in order: anchor 5 and cursor 2 give the run 2 to 5.
std::optional<BlockRun> block_selection(WindowState& w) {
  const auto selected = view_private(w.view).selected;
  if (w.doc.selection_anchor && selected)
    return BlockRun{std::min(*w.doc.selection_anchor, *selected), std::max(*w.doc.selection_anchor, *selected)};
  GtkTextIter a, b;
  if (!gtk_text_buffer_get_selection_bounds(buffer_of(w), &a, &b)) return std::nullopt;
  return blocks_under(w.doc.rendered.blocks, gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&b));
}

std::optional<SelectionRanges> selection_ranges(WindowState& w) {
  const auto run = block_selection(w);
  if (!run) return std::nullopt;
  return run_ranges(w.doc.rendered.blocks, *run);
}

void toggle_selection(WindowState& w) {
  const auto selected = view_private(w.view).selected;
  if (!selected) return;
  if (w.doc.selection_anchor) {
    w.doc.selection_anchor.reset();
    drop_highlight(w);
    gtk_widget_queue_draw(GTK_WIDGET(w.view));
  } else {
    // The run begins as the selected block alone and grows as the block cursor moves away from the
    // anchor.
    w.doc.selection_anchor = *selected;
  }
  update_selection_marks(w);
  update_status(w);
}

void update_selection_marks(WindowState& w) {
  if (!w.doc.selection_anchor) return;
  // The new ranges are found before the old highlight is dropped, so a run without ranges leaves
  // the highlight as it was.
  const auto r = selection_ranges(w);
  if (!r) return;
  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, r->buffer_start);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, r->buffer_end);
  drop_highlight(w);
  // The start mark has left gravity and the end mark right gravity, so text inserted at either
  // edge falls inside the highlight. The buffer owns the marks it creates, hence the extra
  // reference taken here.
  MarkRef start = MarkRef::retain(gtk_text_buffer_create_mark(buffer, nullptr, &a, TRUE));
  MarkRef end = MarkRef::retain(gtk_text_buffer_create_mark(buffer, nullptr, &b, FALSE));
  view_private(w.view).highlight = std::make_pair(std::move(start), std::move(end));
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
  update_status(w);
}

void clear_selection(WindowState& w) {
  w.doc.selection_anchor.reset();
  drop_highlight(w);
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextIter insert;
  gtk_text_buffer_get_iter_at_mark(buffer, &insert, gtk_text_buffer_get_insert(buffer));
  // The buffer's selection is collapsed onto the cursor too. Otherwise block_selection would go on
  // finding a run through it after the anchor is gone.
  gtk_text_buffer_select_range(buffer, &insert, &insert);
  update_status(w);
}

void edit_selected_blocks(WindowState& w) {
  if (!may_edit(w, true)) return;
  const auto run = block_selection(w);
  const auto r = run ? run_ranges(w.doc.rendered.blocks, *run) : std::nullopt;
  if (!r) return;
  BlockEditText text = block_edit_text(w.doc.source, r->source_start, r->source_end);
  // `text` and `r` are values taken beforehand, so they outlive the selection.
  clear_selection(w);
  // The whole run is one region; committing replaces its source range.
  begin_block_edit(w, r->buffer_start, r->buffer_end, std::move(text.initial_text), r->source_start, r->source_end,
                   std::move(text.trailer), EditOrigin::ExistingBlock, std::nullopt);
}

void delete_selected_blocks(WindowState& w) {
  if (!may_edit(w, true)) return;
  const auto run = block_selection(w);
  const auto r = run ? run_ranges(w.doc.rendered.blocks, *run) : std::nullopt;
  if (!r) return;
  const std::size_t n = run_length(*run);
  std::string text = splice_block(w.doc.source, r->source_start, r->source_end, "", "");
  clear_selection(w);
  apply_source(w, std::move(text), r->source_start, true);
  show_message(w, deleted_message(n), MESSAGE_MS);
}

void toggle_selected_tasks(WindowState& w) {
  if (!may_edit(w, true)) return;
  const auto r = selection_ranges(w);
  if (!r) return;
  TaskToggle toggle = toggle_tasks_in(w.doc.source, w.doc.rendered.tasks, r->source_start, r->source_end);
  // This returns before clear_selection, so the run stays selected when it has nothing to tick.
  if (toggle.changed == 0) {
    show_message(w, "No tasks selected", MESSAGE_MS);
    return;
  }
  clear_selection(w);
  apply_source(w, std::move(toggle.text), r->source_start, true);
  const std::size_t n = toggle.changed;
  show_message(w, std::string(toggle.ticked ? "Ticked " : "Unticked ") + std::to_string(n) + " task" + (n == 1 ? "" : "s"),
               MESSAGE_MS);
}

void copy_selected_blocks(WindowState& w) {
  const auto run = block_selection(w);
  const auto r = run ? run_ranges(w.doc.rendered.blocks, *run) : std::nullopt;
  if (!r) return;
  const std::string_view source = w.doc.source;
  const auto start = std::min<std::uint64_t>(r->source_start, source.size());
  // `start` is already capped at the source's size, which gives clamp a valid range and keeps
  // substr from throwing when block offsets reach past the text.
  const auto end = std::clamp<std::uint64_t>(r->source_end, start, source.size());
  put_on_clipboard(w, std::string(trim_copied(source.substr(start, end - start))));
  const std::size_t n = run_length(*run);
  clear_selection(w);
  show_message(w, "Copied " + std::to_string(n) + " block" + (n == 1 ? "" : "s"), MESSAGE_MS);
}

}  // namespace vesk
