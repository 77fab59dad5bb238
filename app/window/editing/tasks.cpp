/*
 * Carries out the reading-mode actions on a rendered note. Ticking a task rewrites one character
 * of the Markdown and passes the whole new source to apply_source. apply_task_states instead
 * brings the task records, text tags and block cursor in line with states it is given, leaving the
 * source alone. Folding and hiding change only what is shown. Copying takes a block's Markdown
 * from the source, or the visible buffer text when there is no block to take.
 */
#include "app/window/editing/tasks.hpp"

#include <algorithm>

#include "app/edit/task_range.hpp"
#include "app/gobj.hpp"
#include "app/style/tags.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/folds.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "app/window/editing/apply_source.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

void set_tag(GtkTextBuffer* buffer, GtkTextTag* tag, std::int32_t start, std::int32_t end, bool on) {
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, start);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, end);
  if (on)
    gtk_text_buffer_apply_tag(buffer, tag, &a, &b);
  else
    gtk_text_buffer_remove_tag(buffer, tag, &a, &b);
}

}  // namespace

std::optional<std::string> toggled_task_source(std::string_view source, const std::vector<TaskMark>& tasks,
                                               std::size_t k) {
  if (k >= tasks.size()) return std::nullopt;
  const std::uint64_t at = tasks[k].source_offset;
  // Zero is ruled out first because the next test reads the byte before `at`. The bracket test
  // stops a stale offset from overwriting unrelated text.
  if (at == 0 || at >= source.size() || source[at - 1] != '[') return std::nullopt;
  // The state character may be any UTF-8 character; replace all of it.
  std::size_t next = at;
  decode_utf8(source, next);
  // At least one byte is replaced even if decoding does not move forward.
  if (next <= at) next = at + 1;
  std::string out;
  out.reserve(source.size());
  out.append(source.substr(0, at));
  // For "- [ ] a" the offset is 3 and the result "- [x] a". A ticked state of three bytes becomes
  // a single space, so the source gets two bytes shorter.
  out.push_back(tasks[k].ticked ? ' ' : 'x');
  out.append(source.substr(next));
  return out;
}

std::size_t task_caret(const std::vector<Block>& blocks, std::size_t offset) {
  std::size_t caret = offset;
  // The scan does not stop at the first match, so a nested item is preferred to the parent that
  // starts before it. Starts 0, 10 and 24 with offset 27 give 24; an offset before all blocks is
  // returned as it is.
  for (const auto& b : blocks)
    if (b.source_start <= offset) caret = b.source_start;
  return caret;
}

std::optional<std::size_t> task_in_block(const std::vector<TaskMark>& tasks, const Block& block) {
  for (std::size_t k = 0; k < tasks.size(); ++k)
    if (tasks[k].buffer_offset >= block.buffer_start && tasks[k].buffer_offset <= block.buffer_end) return k;
  return std::nullopt;
}

void toggle_task(WindowState& w, std::size_t task) {
  // Checked here as well as in toggle_task_here, because a click on a task box comes straight to
  // this function.
  if (!may_edit(w, true)) return;
  auto text = toggled_task_source(w.doc.source, w.doc.rendered.tasks, task);
  if (!text) return;
  // Worked out from the blocks as they stand before the source is replaced. The block starts
  // before the changed character, so its offset holds in the new text too.
  const std::size_t caret = task_caret(w.doc.rendered.blocks, w.doc.rendered.tasks[task].source_offset);
  apply_source(w, std::move(*text), caret, true);
}

void toggle_task_here(WindowState& w) {
  if (!may_edit(w, true)) return;
  const auto selected = view_private(w.view).selected;
  const auto& rendered = w.doc.rendered;
  if (!selected || *selected >= rendered.blocks.size()) {
    show_message(w, "No task in this block", MESSAGE_MS);
    return;
  }
  const Block& block = rendered.blocks[*selected];
  // A closed callout is refused, so that no task flips where the reader can't see it.
  if (block.fold && *block.fold < rendered.folds.size() && !rendered.folds[*block.fold].open) {
    show_message(w, "Open the callout first (Enter)", MESSAGE_MS);
    return;
  }
  const auto task = task_in_block(rendered.tasks, block);
  if (!task) {
    show_message(w, "No task in this block", MESSAGE_MS);
    return;
  }
  toggle_task(w, *task);
}

void apply_task_states(WindowState& w, const std::vector<std::pair<std::size_t, bool>>& changes) {
  GtkTextBuffer* buffer = buffer_of(w);
  auto& rendered = w.doc.rendered;
  auto& view_tasks = view_private(w.view).tasks;
  // The test for a line end matters: from a position already at one, GTK's forward_to_line_end
  // moves on to the end of the next line.
  auto line_end = [buffer](std::int32_t offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
    if (!gtk_text_iter_ends_line(&it)) gtk_text_iter_forward_to_line_end(&it);
    return gtk_text_iter_get_offset(&it);
  };
  for (const auto& [k, ticked] : changes) {
    if (k >= rendered.tasks.size()) continue;
    TaskMark& task = rendered.tasks[k];
    task.ticked = ticked;
    // The view keeps a task list of its own, in the same order as the rendered one. Both must
    // change together, or the view would go on using the old state.
    if (k < view_tasks.size()) view_tasks[k].second = ticked;
    const TaskTextRange r = task_text_range(line_end, rendered.blocks, w.doc.source, task.source_offset, task.buffer_offset);
    set_tag(buffer, lookup_tag(*w.tags, "done"), r.start, r.end, ticked);
    // Unticking a task takes the "hidden" tag off again, so its block comes back while done tasks
    // are being hidden.
    if (w.doc.hide_done && r.block_range) set_tag(buffer, lookup_tag(*w.tags, "hidden"), r.block_range->first, r.block_range->second, ticked);
  }
  // The block just hidden may be the selected one, so the cursor moves to a visible block near it.
  // The check for an empty list keeps `size() - 1` from wrapping round.
  auto& selected = view_private(w.view).selected;
  if (w.doc.hide_done && selected && !rendered.blocks.empty()) {
    const std::size_t near = std::min(visible_block_near(w, *selected), rendered.blocks.size() - 1);
    if (near != *selected) select_block(w.view, near);
  }
  update_status(w);
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
}

void toggle_callout(WindowState& w, std::size_t fold) {
  auto& folds = w.doc.rendered.folds;
  if (fold >= folds.size()) return;
  // Flipped before apply_fold, which is handed this same fold and needs its new state.
  folds[fold].open = !folds[fold].open;
  // Folding changes only how the buffer shows, never the document text.
  w.suppress_changed = true;
  apply_fold(buffer_of(w), *w.tags, folds[fold]);
  w.suppress_changed = false;
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
}

void toggle_hide_done(WindowState& w) {
  const bool was_hidden = w.doc.hide_done;
  w.doc.hide_done = !was_hidden;
  const ReadingAnchor anchor = scroll_anchor(w);
  restore_location(w, anchor);
  show_message(w, was_hidden ? "Showing done tasks" : "Done tasks hidden \u00b7 h shows them", MESSAGE_MS);
}

std::string_view trim_copied(std::string_view text) { return trim_end(text); }

void put_on_clipboard(WindowState& w, const std::string& text) {
  // The clipboard call takes a C string, so the text ends at its first zero byte, if it has one.
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(w.window)), text.c_str());
}

namespace {

// The buffer's text as shown: characters under "hidden" left out.
std::string shown_text(GtkTextBuffer* buffer) {
  GtkTextTag* hidden = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "hidden");
  GtkTextIter a, end;
  gtk_text_buffer_get_bounds(buffer, &a, &end);
  if (!hidden) {
    return take_chars(gtk_text_buffer_get_text(buffer, &a, &end, TRUE));
  }
  std::string out;
  while (!gtk_text_iter_equal(&a, &end)) {
    // `b` goes to the next place where "hidden" starts or stops, or to the end. The stretch from
    // `a` to `b` is therefore all hidden or all shown, and testing its first character settles it.
    GtkTextIter b = a;
    if (!gtk_text_iter_forward_to_tag_toggle(&b, hidden)) b = end;
    if (!gtk_text_iter_has_tag(&a, hidden)) {
      // TRUE keeps text that other tags make invisible, so "hidden" alone decides what is left
      // out.
      out += take_chars(gtk_text_buffer_get_slice(buffer, &a, &b, TRUE));
    }
    a = b;
  }
  return out;
}

}  // namespace

void copy_block(WindowState& w) {
  const auto selected = view_private(w.view).selected;
  std::string text;
  if (w.doc.kind.is_note() && selected) {
    const auto& blocks = w.doc.rendered.blocks;
    // A selected index past the block list leaves the clipboard untouched and shows no message.
    if (*selected >= blocks.size()) return;
    const Block& b = blocks[*selected];
    const std::string_view source = w.doc.source;
    const auto start = std::min<std::uint64_t>(b.source_start, source.size());
    // Ends at the block's own `source_end`, not its subtree's, so nested items below it are left
    // out, unlike in copy_selected_blocks.
    const auto end = std::clamp<std::uint64_t>(b.source_end, start, source.size());
    text = trim_copied(source.substr(start, end - start));
  } else {
    text = shown_text(buffer_of(w));
  }
  put_on_clipboard(w, text);
  show_message(w, "Copied", MESSAGE_MS);
}

}  // namespace vesk
