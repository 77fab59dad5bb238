/*
 * Turns a rendered block, a whole note or a code file into editable text in the window's text view
 * and brings the result back into the document's source. The entry points pick the text and the
 * caret, set two named marks around the text, fill w.edit and finish in begin_editing_at. While
 * typing goes on, on_buffer_changed restyles, schedules the autosave and updates link completion.
 * leave_editing takes the text back through commit_edit and end_edit, saves it and restores the
 * reading place. Source offsets are bytes while buffer offsets are characters, so the two are
 * converted where they meet.
 */
#include "app/window/editing/edit.hpp"

#include <algorithm>

#include "app/edit/edit_text.hpp"
#include "app/edit/note_source.hpp"
#include "app/edit/undo.hpp"
#include "app/render/live_style.hpp"
#include "app/render/source_map.hpp"
#include "app/window/document/edit_refusal.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/layout.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "app/window/editing/completion_popup.hpp"
#include "app/window/editing/edit_keys.hpp"
#include "app/window/editing/selection.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

GtkTextIter iter_at(GtkTextBuffer* buffer, std::int32_t offset) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
  return it;
}

GtkTextIter iter_at_mark(GtkTextBuffer* buffer, GtkTextMark* mark) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(buffer, &it, mark);
  return it;
}

std::string text_between(GtkTextBuffer* buffer, const GtkTextIter& a, const GtkTextIter& b, bool hidden) {
  char* t = gtk_text_buffer_get_text(buffer, &a, &b, hidden);
  std::string out(t);
  g_free(t);
  return out;
}

// Named marks, so the save path finds the live edit by name.
std::pair<GtkTextMark*, GtkTextMark*> place_region_marks(GtkTextBuffer* buffer, std::int32_t start,
                                                         std::int32_t end) {
  // A buffer holds one mark per name, so marks left from an earlier edit go before the new ones
  // are made.
  for (const char* name : {EDIT_START_MARK, EDIT_END_MARK})
    if (GtkTextMark* old = gtk_text_buffer_get_mark(buffer, name)) gtk_text_buffer_delete_mark(buffer, old);
  GtkTextIter a = iter_at(buffer, start), b = iter_at(buffer, end);
  // The start mark has left gravity and the end mark right gravity, so text typed at either edge
  // of the region falls inside it.
  return {gtk_text_buffer_create_mark(buffer, EDIT_START_MARK, &a, TRUE),
          gtk_text_buffer_create_mark(buffer, EDIT_END_MARK, &b, FALSE)};
}

void drop_region_marks(GtkTextBuffer* buffer) {
  for (const char* name : {EDIT_START_MARK, EDIT_END_MARK})
    if (GtkTextMark* old = gtk_text_buffer_get_mark(buffer, name)) gtk_text_buffer_delete_mark(buffer, old);
}

bool refuse(WindowState& w, bool notes_only) { return !may_edit(w, notes_only); }

// GTK counts characters where the source counts bytes: "é=" is 3 bytes but 2 characters.
std::int32_t char_count(std::string_view text) {
  return static_cast<std::int32_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

// The y (relative to the visible top) and height of the line at `it`.
std::pair<std::int32_t, std::int32_t> line_place(WindowState& w, const GtkTextIter& it) {
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  int y = 0, h = 0;
  gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(w.view), &it, &y, &h);
  return {y - vis.y, h};
}

bool line_visible(WindowState& w, const GtkTextIter& it) {
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  int y = 0, h = 0;
  gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(w.view), &it, &y, &h);
  return y >= vis.y && y + h <= vis.y + vis.height;
}

// Opens a code file in the buffer it is already shown in, with the region marks around all of it;
// no text is replaced and nothing is locked.
void edit_code_file(WindowState& w, CaretPlacement placement) {
  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextIter s, e;
  gtk_text_buffer_get_bounds(buffer, &s, &e);
  std::string text = text_between(buffer, s, e, true);
  std::int32_t caret = gtk_text_iter_get_offset(&e);
  switch (placement.mode) {
    case CaretPlacement::Mode::AtEnd:
      break;
    case CaretPlacement::Mode::AtByte: {
      // A byte inside a multi-byte character is moved back to that character's start, or the count
      // would take in half of it.
      const std::size_t b = char_boundary_before(text, placement.value);
      caret = char_count(std::string_view(text).substr(0, b));
      break;
    }
    case CaretPlacement::Mode::AtLine: {
      const std::uint64_t line = placement.value > 0 ? placement.value - 1 : 0;
      caret = 0;
      if (line < static_cast<std::uint64_t>(gtk_text_buffer_get_line_count(buffer))) {
        GtkTextIter it;
        gtk_text_buffer_get_iter_at_line(buffer, &it, static_cast<int>(line));
        caret = gtk_text_iter_get_offset(&it);
      }
      break;
    }
  }
  const auto [start, end] = place_region_marks(buffer, 0, gtk_text_iter_get_offset(&e));
  ActiveEdit edit;
  edit.initial_text = std::move(text);
  edit.source_end = w.doc.source.size();
  edit.whole_file = true;
  w.edit = std::move(edit);
  w.edit_first_line_tags.clear();
  w.edit_last_line_tags.clear();
  begin_editing_at(w, start, end, caret, 0, false, 0);
}

}  // namespace

// For a note the selected block is edited; with none selected a new block is begun and the
// placement is not used. Any other document is edited as a whole. Does nothing while an edit is
// open or when editing is refused.
void edit_document(WindowState& w, CaretPlacement placement) {
  if (w.edit || refuse(w, false)) return;
  if (w.doc.kind.is_note()) {
    const auto selected = view_private(w.view).selected;
    if (selected)
      edit_block(w, *selected, placement);
    else
      insert_block_below(w);
    return;
  }
  edit_code_file(w, placement);
}

void start_open_edit(WindowState& w, const OpenEdit& request) {
  const auto& blocks = w.doc.rendered.blocks;
  // The last block starting at or before the requested offset.
  std::optional<std::size_t> found;
  if (request.mode == 0 || request.mode == 1)
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].source_start <= request.offset) found = i;
  if ((request.mode == 0 || request.mode == 1) && found) {
    select_block(w.view, *found);
    const std::size_t block = view_private(w.view).selected.value_or(*found);
    if (request.mode == 1) {
      insert_block_below(w);
      return;
    }
    const std::size_t start = blocks[block].source_start;
    const std::size_t end = std::clamp<std::size_t>(request.offset, start, blocks[block].source_end);
    // The edited text has LF breaks, so the prefix is converted before it is measured: "ab\r\nc"
    // is 5 bytes in the source and 4 in the edit.
    edit_block(w, block, CaretPlacement::at_byte(to_lf(std::string_view(w.doc.source).substr(start, end - start)).size()));
    return;
  }
  if (request.mode == -1) {
    edit_document(w, CaretPlacement::at_end());
  } else if (w.doc.kind.is_note()) {
    if (!blocks.empty()) select_block(w.view, blocks.size() - 1);
    insert_block_below(w);
  } else {
    edit_document(w, CaretPlacement::at_line(1));
  }
}

// Swaps a rendered block for its source. A line placement is turned into a byte first, because
// begin_block_edit takes a byte or, with no caret given, the end of the text. An unknown index or
// a block without a place in the buffer leaves everything as it was.
void edit_block(WindowState& w, std::size_t index, CaretPlacement placement) {
  const auto& blocks = w.doc.rendered.blocks;
  if (index >= blocks.size()) return;
  const auto iters = block_iters(w.view, index);
  if (!iters) return;
  const std::size_t start = blocks[index].source_start, end = blocks[index].source_end;
  if (placement.mode == CaretPlacement::Mode::AtLine)
    placement = CaretPlacement::at_byte(block_byte_of_line(w.doc.source, start, end, placement.value));
  BlockEditText text = block_edit_text(w.doc.source, start, end);
  std::optional<std::size_t> caret;
  if (placement.mode == CaretPlacement::Mode::AtByte) caret = placement.value;
  begin_block_edit(w, gtk_text_iter_get_offset(&iters->first), gtk_text_iter_get_offset(&iters->second),
                   std::move(text.initial_text), start, end, std::move(text.trailer), EditOrigin::ExistingBlock,
                   caret);
}

// Replaces the buffer range with source text, sets the marks around it and tags the rest as
// locked. The region is in buffer characters, the source range and the caret in bytes. The order
// matters: tags are read before the old text goes, marks are set after the new text is in, and
// w.edit is filled before restyling.
void begin_block_edit(WindowState& w, std::int32_t region_start, std::int32_t region_end,
                      std::string initial_text, std::size_t source_start, std::size_t source_end,
                      std::string trailer, EditOrigin origin, std::optional<std::size_t> caret_byte) {
  GtkTextBuffer* buffer = buffer_of(w);
  region_end = std::max(region_start, region_end);
  std::vector<GtkTextTag*> first, last;
  // Deleting the rendered text loses its tags, so those of its first and last lines are remembered
  // for the edited text.
  if (origin == EditOrigin::ExistingBlock) {
    GtkTextIter line = iter_at(buffer, region_end);
    gtk_text_iter_set_line_offset(&line, 0);
    const std::int32_t last_start = std::max(region_start, gtk_text_iter_get_offset(&line));
    last = tags_at_offset(w, buffer, last_start, {"gap", "li", "box_bottom"});
    if (last.empty() && !tags_at_offset(w, buffer, region_start, {"meta"}).empty())
      last = {lookup_tag(*w.tags, "gap")};
    first = tags_at_offset(w, buffer, region_start, {"box_top"});
  } else {
    last = {lookup_tag(*w.tags, origin == EditOrigin::NewListItem ? "li" : "gap")};
  }

  // These changes are not typing: on_buffer_changed ignores them while the flag is set.
  w.suppress_changed = true;
  GtkTextIter a = iter_at(buffer, region_start), b = iter_at(buffer, region_end);
  gtk_text_buffer_delete(buffer, &a, &b);
  gtk_text_buffer_insert(buffer, &a, initial_text.data(), static_cast<int>(initial_text.size()));
  // Counted in characters: 12 characters at region start 40 end at 52, however many bytes they
  // take.
  const std::int32_t n = region_start + char_count(initial_text);
  GtkTextIter at_n = iter_at(buffer, n);
  // Without a break here, text following the region would join the edit's last line. The break
  // goes in before the marks are made, so it stays outside the region; the end mark would
  // otherwise move along with it.
  if (!gtk_text_iter_ends_line(&at_n)) gtk_text_buffer_insert(buffer, &at_n, "\n", 1);
  const auto [start, end] = place_region_marks(buffer, region_start, n);
  GtkTextTag* locked = lookup_tag(*w.tags, "locked");
  GtkTextIter s, e;
  gtk_text_buffer_get_bounds(buffer, &s, &e);
  // The break at n stays out of the locked range: with a region from 40 to 52, offsets 0 to 39 and
  // 53 onward are locked.
  GtkTextIter rs = iter_at(buffer, region_start), after = iter_at(buffer, n + 1);
  gtk_text_buffer_apply_tag(buffer, locked, &s, &rs);
  gtk_text_buffer_apply_tag(buffer, locked, &after, &e);
  w.suppress_changed = false;

  std::int32_t caret = n;
  if (caret_byte) {
    // Has to run while initial_text still holds the text, which is moved into the edit below.
    const std::size_t b2 = char_boundary_before(initial_text, std::min(*caret_byte, initial_text.size()));
    caret = region_start + char_count(std::string_view(initial_text).substr(0, b2));
  }
  ActiveEdit edit;
  edit.trailer = std::move(trailer);
  edit.initial_text = std::move(initial_text);
  edit.source_start = source_start;
  edit.source_end = source_end;
  edit.origin = origin;
  w.edit = std::move(edit);
  w.edit_first_line_tags = std::move(first);
  w.edit_last_line_tags = std::move(last);
  w.edit_style.reset();
  restyle_edit_region(w);
  begin_editing_at(w, start, end, caret, 1, false, 0);
}

namespace {
void edit_whole_source(WindowState& w);
}  // namespace

// Leads to an edit of the note's full source. An edit already open is left first, which commits
// and saves it. A code file is its own source, so it takes the usual way in.
void edit_note_source(WindowState& w) {
  if (w.doc.kind.is_code()) {
    edit_current_block(w);
    return;
  }
  if (w.edit) leave_editing(w);
  // The source edit starts from the new rendering.
  when_loaded(w, [](WindowState& x) { edit_whole_source(x); });
}

namespace {

void edit_whole_source(WindowState& w) {
  if (refuse(w, true)) return;

  const std::string& source = w.doc.source;
  std::size_t caret_byte = 0;
  double yalign = 0.25;
  std::optional<std::int32_t> text_top;  // the block's first character, relative to the visible top
  const auto selected = view_private(w.view).selected;
  if (selected && *selected < w.doc.rendered.blocks.size()) {
    caret_byte = w.doc.rendered.blocks[*selected].source_start;
    if (const auto iters = block_iters(w.view, *selected); iters && line_visible(w, iters->first)) {
      GdkRectangle vis, loc;
      gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
      const auto [dy, h] = line_place(w, iters->first);
      // A fraction of the room the line can move in: 400 pixels down in an 820 pixel view with a
      // 20 pixel line gives 400 / 800 = 0.5. The lower bound of 1 avoids a division by zero.
      yalign = std::min(1.0, static_cast<double>(dy) / std::max(vis.height - h, 1));
      gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &iters->first, &loc);
      text_top = loc.y - vis.y;
    }
  }
  // The line breaks ending the source stay out of the buffer and go into the trailer.
  const std::size_t d = trailing_breaks_start(source);
  std::string text = to_lf(std::string_view(source).substr(0, d));
  // Measured on the converted prefix, and held to d, because the caret refers to the LF text
  // without its trailing breaks.
  caret_byte = to_lf(std::string_view(source).substr(0, std::min(caret_byte, d))).size();
  caret_byte = char_boundary_before(text, caret_byte);

  snapshot_transition(w);
  w.last_rendered.reset();
  GtkTextBuffer* fresh = new_edit_buffer(w);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(fresh, &end);
  w.suppress_changed = true;
  gtk_text_buffer_insert(fresh, &end, text.data(), static_cast<int>(text.size()));
  w.suppress_changed = false;
  // The old buffer outlives this turn: GTK 4.8's line cache may still hold its lines.
  g_idle_add_full(G_PRIORITY_LOW, [](gpointer b) { g_object_unref(b); return G_SOURCE_REMOVE; },
                  g_object_ref(buffer_of(w)), nullptr);
  gtk_text_view_set_buffer(GTK_TEXT_VIEW(w.view), fresh);
  g_object_unref(fresh);
  install_regions(w.view, {}, {}, {});
  w.relayout_pending = true;

  const auto [start, stop] = place_region_marks(fresh, 0, gtk_text_buffer_get_char_count(fresh));
  ActiveEdit edit;
  edit.trailer = source.substr(d);
  edit.initial_text = text;
  edit.source_end = source.size();
  edit.whole_note = true;
  w.edit = std::move(edit);
  w.edit_first_line_tags.clear();
  w.edit_last_line_tags.clear();
  w.edit_style.reset();
  restyle_edit_region(w);
  begin_editing_at(w, start, stop, char_count(std::string_view(text).substr(0, caret_byte)), 0, true, yalign);
  if (text_top) {
    // The alignment only lands near: source lines are not as tall as the
    // rendered ones. The hold puts the caret's line where the block's first
    // line was once GTK has measured the source above it.
    GtkTextIter caret = iter_at_mark(fresh, gtk_text_buffer_get_insert(fresh));
    MarkRef mark = set_scroll_mark(fresh, &caret);
    hold_scroll_when_mapped(w, mark.get(), *text_top, false);
  }
}

}  // namespace

// In a code file the caret goes to the line at top_offset; 1 is added because placements count
// lines from 1 and GTK from 0.
void edit_current_block(WindowState& w) {
  if (w.doc.kind.is_code()) {
    GtkTextIter it = iter_at(buffer_of(w), top_offset(w));
    edit_document(w, CaretPlacement::at_line(static_cast<std::uint64_t>(gtk_text_iter_get_line(&it)) + 1));
    return;
  }
  edit_document(w, CaretPlacement::at_end());
}

// Without a line, a note gets a new block after its last one, whatever was selected before.
void edit_from_request(WindowState& w, std::optional<std::uint64_t> line) {
  if (line) {
    edit_document(w, CaretPlacement::at_line(*line));
  } else if (w.doc.kind.is_note()) {
    if (!w.doc.rendered.blocks.empty()) select_block(w.view, w.doc.rendered.blocks.size() - 1);
    insert_block_below(w);
  } else {
    edit_document(w, CaretPlacement::at_line(1));
  }
}

void edit_at_offset(WindowState& w, std::int32_t offset) {
  if (w.edit || refuse(w, false)) return;
  if (w.doc.kind.is_code()) {
    const std::string& source = w.doc.source;
    std::size_t byte = 0;
    // Steps through the source a character at a time to find the byte: offset 2 in "é=1" is byte
    // 3. An offset past the end stops at the source's size.
    for (std::int32_t i = 0; i < offset && byte < source.size(); ++i) decode_utf8(source, byte);
    edit_document(w, CaretPlacement::at_byte(byte));
    return;
  }
  const auto block = block_at_offset(w.view, offset);
  if (!block || !block_iters(w.view, *block)) return;
  // Worked out from the rendered text, so it has to come before edit_block replaces that text.
  const std::size_t byte = rendered_to_source_offset(w, *block, offset);
  select_block(w.view, *block);
  edit_block(w, view_private(w.view).selected.value_or(*block), CaretPlacement::at_byte(byte));
}

// The common last step of the edits begun above: makes the view editable with the caret at a
// character offset and brings the caret into view. The text, the region marks and w.edit have to
// be in place before it runs.
void begin_editing_at(WindowState& w, GtkTextMark* start, GtkTextMark* end, std::int32_t caret,
                      std::uint8_t range_mode, bool scroll, double yalign) {
  GtkTextView* view = GTK_TEXT_VIEW(w.view);
  GtkTextBuffer* buffer = buffer_of(w);
  // Starting an edit ends SELECT mode (`o` there), or its highlight would stay.
  if (w.doc.selection_anchor || view_private(w.view).highlight) clear_selection(w);
  GtkTextIter it = iter_at(buffer, caret);
  gtk_text_buffer_place_cursor(buffer, &it);
  gtk_text_buffer_set_enable_undo(buffer, TRUE);
  gtk_text_view_set_editable(view, TRUE);
  gtk_text_view_set_cursor_visible(view, TRUE);
  view_private(w.view).edit = EditRange{MarkRef::retain(start), MarkRef::retain(end), range_mode};
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
  measure_visible_lines(w);
  GtkTextMark* insert = gtk_text_buffer_get_insert(buffer);
  // With scroll set, the caret is aligned by yalign. Otherwise a mapped view with no relayout
  // pending asks for a layout and sets cursor_keep_frames, and a view not ready for that scrolls
  // to the caret once it is mapped.
  if (scroll) {
    scroll_to_mark_when_mapped(w, insert, true, yalign);
  } else if (gtk_widget_get_mapped(GTK_WIDGET(w.view)) && !w.relayout_pending) {
    w.cursor_keep_frames = 3;
    request_layout(w);
  } else {
    scroll_to_mark_when_mapped(w, insert, false, 0);
  }
  update_status(w);
}

// The region as character offsets, read from the marks so that it follows what was typed. Empty
// while the program itself changes the buffer.
std::optional<std::pair<std::int32_t, std::int32_t>> edit_region(WindowState& w, GtkTextBuffer* buffer) {
  if (w.suppress_changed || !w.edit) return std::nullopt;
  GtkTextMark* start = gtk_text_buffer_get_mark(buffer, EDIT_START_MARK);
  GtkTextMark* end = gtk_text_buffer_get_mark(buffer, EDIT_END_MARK);
  if (!start || !end) return std::nullopt;
  GtkTextIter a = iter_at_mark(buffer, start), b = iter_at_mark(buffer, end);
  return std::make_pair(gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&b));
}

void on_buffer_changed(WindowState& w) {
  if (w.suppress_changed || !w.edit) return;
  // A block is styled again at once, a whole file or note in a scheduled pass, so a keystroke does
  // not wait for the full text.
  if (w.edit->whole_file || w.edit->whole_note)
    schedule_rehighlight(w);
  else
    restyle_edit_region(w);
  // A typed line may change height; measured now, not mid-draw.
  if (!w.edit->whole_file && !w.edit->whole_note) measure_visible_lines(w);
  schedule_autosave(w);
  // Comes last because the popup is placed by the cursor's rectangle, which restyling and
  // measuring can move.
  update_completion(w);
}

// Closes the edit and returns its state with the region's text and the caret as a byte offset in
// that text. The document's source is untouched; commit_edit applies the result.
std::optional<EndedEdit> end_edit(WindowState& w) {
  if (!w.edit) return std::nullopt;
  ActiveEdit edit = std::move(*w.edit);
  // Cleared first, so that handlers run by the steps below find no edit open.
  w.edit.reset();
  hide_completion(w);
  if (w.completion) w.completion->notes.reset();
  GtkTextBuffer* buffer = buffer_of(w);
  EndedEdit out{std::move(edit), {}, 0};
  GtkTextMark* start = gtk_text_buffer_get_mark(buffer, EDIT_START_MARK);
  GtkTextMark* end = gtk_text_buffer_get_mark(buffer, EDIT_END_MARK);
  if (start && end) {
    GtkTextIter a = iter_at_mark(buffer, start), b = iter_at_mark(buffer, end);
    GtkTextIter caret = iter_at_mark(buffer, gtk_text_buffer_get_insert(buffer));
    // A caret outside the region counts as being at its nearer edge.
    if (gtk_text_iter_compare(&caret, &a) < 0) caret = a;
    if (gtk_text_iter_compare(&caret, &b) > 0) caret = b;
    out.text = text_between(buffer, a, b, true);
    out.caret = text_between(buffer, a, caret, true).size();
  }
  w.doc.rehighlight_timer.remove();
  GtkTextView* view = GTK_TEXT_VIEW(w.view);
  gtk_text_view_set_editable(view, FALSE);
  gtk_text_view_set_cursor_visible(view, FALSE);
  // The buffer's own undo would otherwise take back the re-render's patch.
  gtk_text_buffer_set_enable_undo(buffer, FALSE);
  w.suppress_changed = true;
  GtkTextIter s, e;
  gtk_text_buffer_get_bounds(buffer, &s, &e);
  gtk_text_buffer_remove_tag(buffer, lookup_tag(*w.tags, "locked"), &s, &e);
  drop_region_marks(buffer);
  w.suppress_changed = false;
  w.edit_first_line_tags.clear();
  w.edit_last_line_tags.clear();
  w.edit_style.reset();
  view_private(w.view).edit.reset();
  gtk_widget_queue_draw(GTK_WIDGET(w.view));
  return out;
}

// Puts the edited text into w.doc.source and returns a byte offset for the reading place, or
// nothing if no edit was open. Saving is left to the caller.
std::optional<std::size_t> commit_edit(WindowState& w) {
  auto ended = end_edit(w);
  if (!ended) return std::nullopt;
  const ActiveEdit& edit = ended->edit;
  TextEdit applied = apply_block_edit(w.doc.source, edit, ended->text, w.doc.crlf);
  std::size_t offset = applied.caret;
  // For a whole text the place is the first difference: "a b c" changed to "a x c" gives 2.
  if (edit.whole_file || edit.whole_note) offset = common_prefix_length(w.doc.source, applied.text);
  if (applied.text != w.doc.source) {
    std::string before = std::move(w.doc.source);
    w.doc.source = applied.text;
    if (w.doc.path) record_undo(*w.doc.path, UndoEntry{std::move(before), std::move(applied.text), offset});
  }
  return offset;
}

// Measures where the reader is, commits, saves, then shows the result. The measuring has to come
// first, because commit_edit drops the marks it relies on.
void leave_editing(WindowState& w) {
  if (!w.edit) return;
  GtkTextBuffer* buffer = buffer_of(w);
  const bool whole_note = w.edit->whole_note, whole_file = w.edit->whole_file;
  ReadingAnchor anchor;
  if (auto region = edit_region(w, buffer)) {
    GtkTextIter start = iter_at(buffer, region->first);
    const auto [dy, h] = line_place(w, start);
    anchor.visible = true;
    anchor.dy = dy;
    anchor.height = h;
    // A block edit is anchored by its first line, a whole note by the caret's line, which may lie
    // far below the start and out of view.
    if (whole_note) {
      GtkTextIter caret = iter_at_mark(buffer, gtk_text_buffer_get_insert(buffer));
      anchor.source = text_between(buffer, start, caret, true).size();
      anchor.visible = line_visible(w, caret);
      const auto [cy, ch] = line_place(w, caret);
      anchor.dy = cy;
      anchor.height = ch;
    }
  }
  const std::string saved = w.doc.saved;
  const auto offset = commit_edit(w);
  const bool ok = save_document(w, false);
  if (whole_file) {
    highlight_code_file(w);
    w.doc.rendered.word_count = count_lines(w.doc.source);
    update_status(w);
  } else {
    // The caret was counted in the edited text, whose line breaks are LF.
    anchor.source = whole_note ? offset_from_lf(w.doc.source, anchor.source) : offset.value_or(0);
    restore_location(w, anchor);
  }
  if (ok && w.doc.saved != saved) show_message(w, "Saved");
}

namespace {
void edit_clicked_block(WindowState& w, std::size_t target, const std::string& rendered, char32_t clicked,
                        std::int32_t into, std::int32_t y);
}  // namespace

// Ends the open edit and begins one at the clicked character of a block. The rendering the click
// refers to is gone after leave_editing, so the character, the text before it, its height and the
// block's source byte are taken beforehand and passed by value.
void move_edit_to_click(WindowState& w, std::size_t block, std::int32_t offset) {
  if (!w.edit) return;
  const auto iters = block_iters(w.view, block);
  if (!iters || block >= w.doc.rendered.blocks.size()) return;
  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextIter click = iter_at(buffer, offset);
  const std::string rendered = text_between(buffer, iters->first, click, false);
  const char32_t clicked = gtk_text_iter_get_char(&click);
  const std::int32_t into = offset - gtk_text_iter_get_offset(&iters->first);
  // The clicked character's line (not its paragraph's top) keeps its height;
  // the hold measures the caret's character the same way.
  GdkRectangle vis, loc;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &click, &loc);
  const std::int32_t y = loc.y - vis.y;
  std::size_t target = w.doc.rendered.blocks[block].source_start;
  // Blocks after the edit move by as much as the text has grown: with 100 bytes before and 112
  // now, byte 60 becomes 72. A block before the edit keeps its place.
  if (target >= w.edit->source_end) {
    const auto grown = static_cast<std::ptrdiff_t>(current_text(w).size()) -
                       static_cast<std::ptrdiff_t>(w.doc.source.size());
    target = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(target) + grown));
  }
  leave_editing(w);
  // The clicked block is one of the new rendering.
  when_loaded(w, [target, rendered, clicked, into, y](WindowState& x) {
    edit_clicked_block(x, target, rendered, clicked, into, y);
  });
}

namespace {

// The edit moved to a click: the block now holding source byte `target`,
// where `rendered` (the block's text up to the click) ends.
void edit_clicked_block(WindowState& w, std::size_t target, const std::string& rendered, char32_t clicked,
                        std::int32_t into, std::int32_t y) {
  const auto& blocks = w.doc.rendered.blocks;
  // Looks for the first block ending after the target, so a byte between two blocks goes to the
  // later one. With ends 10, 30 and 50, byte 30 belongs to the third.
  std::size_t found = 0;
  while (found < blocks.size() && blocks[found].source_end <= target) ++found;
  if (found == blocks.size()) return;
  // The clicked block renders as before, only elsewhere: the click lands on
  // the same character of it. When it does not (its list was renumbered), the
  // walk over the remembered text alone finds it.
  GtkTextBuffer* now = buffer_of(w);
  const auto now_iters = block_iters(w.view, found);
  std::int32_t again = 0;
  bool same = false;
  if (now_iters) {
    again = gtk_text_iter_get_offset(&now_iters->first) + into;
    const GtkTextIter now_at = iter_at(now, again);
    // All three must hold: inside the block, the same character, the same visible text before it.
    // The character alone could match by chance.
    same = gtk_text_iter_compare(&now_at, &now_iters->second) <= 0 && gtk_text_iter_get_char(&now_at) == clicked &&
           text_between(now, now_iters->first, now_at, false) == rendered;
  }
  const std::size_t byte = same ? rendered_to_source_offset(w, found, again)
                                : click_to_source(block_source_text(w, found), std::nullopt, rendered, clicked);
  select_block(w.view, found);
  edit_block(w, found, CaretPlacement::at_byte(byte));
  // edit_block can return without starting an edit, and then there is no caret to hold in place.
  if (!w.edit) return;
  now = buffer_of(w);
  GtkTextIter cursor = iter_at_mark(now, gtk_text_buffer_get_insert(now));
  MarkRef mark = set_scroll_mark(now, &cursor);
  set_pending_scroll(w, mark.get(), y);
}

}  // namespace

// Returns those of the named tags that cover the character at offset, in the order of names. A
// name missing from the table is skipped, and the pointers still belong to the table.
std::vector<GtkTextTag*> tags_at_offset(WindowState& w, GtkTextBuffer* buffer, std::int32_t offset,
                                        const std::vector<std::string_view>& names) {
  std::vector<GtkTextTag*> out;
  GtkTextIter it = iter_at(buffer, offset);
  for (std::string_view name : names) {
    const auto found = w.tags->by_name.find(std::string(name));
    if (found == w.tags->by_name.end()) continue;
    if (gtk_text_iter_has_tag(&it, found->second.get())) out.push_back(found->second.get());
  }
  return out;
}

// The text an edit of this block would start from, without the trailer; empty for an index out of
// range.
std::string block_source_text(WindowState& w, std::size_t block) {
  const auto& blocks = w.doc.rendered.blocks;
  if (block >= blocks.size()) return {};
  return block_edit_text(w.doc.source, blocks[block].source_start, blocks[block].source_end).initial_text;
}

// Goes from a buffer offset to a byte offset within the block's own text, the form edit_block
// takes for its caret. When the block has no range in the buffer, the mapping runs without a
// start.
std::size_t rendered_to_source_offset(WindowState& w, std::size_t block, std::int32_t click) {
  std::optional<std::int32_t> start;
  if (const auto iters = block_iters(w.view, block)) start = gtk_text_iter_get_offset(&iters->first);
  return click_source_offset(buffer_of(w), w.doc.rendered, w.doc.source, block, click, start);
}

}  // namespace vesk
