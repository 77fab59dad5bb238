/*
 * Offers completions for the wikilink name being typed before the cursor and puts the chosen one
 * into the text buffer. A buffer change or cursor move yields a query, the query yields
 * candidates, and these fill a list placed over the text view. The window's CompletionPopup holds
 * the state between calls: rows match their insert strings by index, and the query's start offset
 * says what accepting replaces. The popup does not take focus, so the window must offer its keys
 * to on_completion_key before the edit keys.
 */
#include "app/window/editing/completion_popup.hpp"

#include "app/gobj.hpp"
#include "app/window/document/save.hpp"
#include "app/window/editing/complete.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

GtkTextIter cursor_iter(GtkTextBuffer* buffer) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_mark(buffer, &it, gtk_text_buffer_get_insert(buffer));
  return it;
}

// The query before the cursor, with its start as a buffer offset.
std::optional<CompletionQuery> query_at_cursor(WindowState& w) {
  if (!w.edit || w.edit->whole_file) return std::nullopt;
  GtkTextBuffer* buffer = buffer_of(w);
  if (gtk_text_buffer_get_has_selection(buffer)) return std::nullopt;
  GtkTextMark* region = gtk_text_buffer_get_mark(buffer, EDIT_START_MARK);
  if (!region) return std::nullopt;
  // The search begins at the line's start or at the edit's start mark, whichever is later, so text
  // outside the edited region cannot open a link.
  GtkTextIter cursor = cursor_iter(buffer), from = cursor, region_start;
  gtk_text_iter_set_line_offset(&from, 0);
  gtk_text_buffer_get_iter_at_mark(buffer, &region_start, region);
  if (gtk_text_iter_compare(&region_start, &from) > 0) from = region_start;
  if (gtk_text_iter_compare(&from, &cursor) > 0) return std::nullopt;
  // A slice, unlike plain text, keeps a placeholder character for embedded objects, so character
  // counts in it match buffer offsets.
  char* text = gtk_text_iter_get_slice(&from, &cursor);
  auto query = find_completion_query(text);
  g_free(text);
  // With the slice beginning at buffer offset 100, a start of 6 becomes 106.
  if (query) query->start += gtk_text_iter_get_offset(&from);
  return query;
}

// The vault is listed once for the link being typed, and again only when it
// changes while the name is typed.
const NoteChoices* notes_for(CompletionPopup& c, std::int32_t query_start) {
  if (c.notes_at != query_start) c.notes.reset();
  c.notes_at = query_start;
  return current_note_choices(c.notes);
}

void build_popup(WindowState& w) {
  w.completion.reset(new CompletionPopup);
  CompletionPopup& c = *w.completion;
  c.popup = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* popup = GTK_WIDGET(c.popup);
  gtk_widget_set_halign(popup, GTK_ALIGN_START);
  gtk_widget_set_valign(popup, GTK_ALIGN_START);
  gtk_widget_set_size_request(popup, 380, -1);
  // Focus has to stay in the text view, where the typing goes on; the list and its rows are set
  // the same way.
  gtk_widget_set_focusable(popup, FALSE);
  gtk_widget_set_visible(popup, FALSE);
  gtk_widget_add_css_class(popup, "palette");
  gtk_widget_add_css_class(popup, "complete");
  c.list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(c.list, GTK_SELECTION_SINGLE);
  gtk_widget_set_focusable(GTK_WIDGET(c.list), FALSE);
  gtk_box_append(c.popup, GTK_WIDGET(c.list));
  gtk_overlay_add_overlay(w.overlay, popup);
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  connect_signal<void, GtkListBox*, GtkListBoxRow*>(c.list, "row-activated", [weak](GtkListBox* list, GtkListBoxRow* row) {
    with_window(weak, [&](WindowState& x) {
      gtk_list_box_select_row(list, row);
      accept_completion(x);
      gtk_widget_grab_focus(GTK_WIDGET(x.view));
    });
  });
}

// Replaces the rows and adds one insert string per row in the same order; accept_completion looks
// the string up by row index.
void fill_rows(CompletionPopup& c, const std::vector<CompletionCandidate>& candidates) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(c.list))) gtk_list_box_remove(c.list, child);
  c.inserts.clear();
  for (const auto& cand : candidates) {
    GtkWidget* label = gtk_label_new(nullptr);
    // The label is parsed as Pango markup, so literal text in it must already be escaped.
    gtk_label_set_markup(GTK_LABEL(label), cand.label.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_widget_set_focusable(row, FALSE);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), label);
    gtk_list_box_append(c.list, row);
    c.inserts.push_back(cand.insert);
  }
  gtk_list_box_select_row(c.list, gtk_list_box_get_row_at_index(c.list, 0));
}

// Turns the cursor's rectangle from buffer to view to overlay coordinates, from which popup_place
// picks the margins. If the last step fails, the previous margins stay.
void place_popup(WindowState& w, int rows) {
  GtkTextView* view = GTK_TEXT_VIEW(w.view);
  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextIter cursor = cursor_iter(buffer);
  GdkRectangle strong;
  gtk_text_view_get_cursor_locations(view, &cursor, &strong, nullptr);
  int wx = 0, wy = 0;
  gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, strong.x, strong.y, &wx, &wy);
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(wx), static_cast<float>(wy)), out;
  if (!gtk_widget_compute_point(GTK_WIDGET(view), GTK_WIDGET(w.overlay), &in, &out)) return;
  const PopupPlace p = popup_place(static_cast<int>(out.x), static_cast<int>(out.y), strong.height, rows,
                                   gtk_widget_get_width(GTK_WIDGET(w.overlay)),
                                   gtk_widget_get_height(GTK_WIDGET(w.overlay)));
  gtk_widget_set_margin_start(GTK_WIDGET(w.completion->popup), p.start);
  gtk_widget_set_margin_top(GTK_WIDGET(w.completion->popup), p.top);
}

}  // namespace

void free_completion_popup(CompletionPopup* popup) { delete popup; }

bool completion_visible(const WindowState& w) {
  return w.completion && gtk_widget_get_visible(GTK_WIDGET(w.completion->popup));
}

void hide_completion(WindowState& w) {
  if (!w.completion) return;
  gtk_widget_set_visible(GTK_WIDGET(w.completion->popup), FALSE);
  w.completion->shown_for.reset();
}

namespace {

void complete_query(WindowState& w, const std::optional<CompletionQuery>& query) {
  if (!query && w.completion) w.completion->notes.reset();
  // After Escape at start 106 the popup stays hidden while more of that name is typed, since the
  // start does not move.
  if (!query || (w.completion && w.completion->dismissed_at == query->start)) {
    hide_completion(w);
    return;
  }
  // Built with the first query: it keeps that link's notes even while no row matches.
  if (!w.completion) build_popup(w);
  CompletionPopup& c = *w.completion;
  const NoteChoices* notes = query->text.starts_with('#') ? nullptr : notes_for(c, query->start);
  const auto candidates = completion_candidates(query->text, w.doc.rendered.headings, notes, w.doc.theme.accent,
                                                w.doc.theme.text_faint);
  if (candidates.empty()) {
    hide_completion(w);
    return;
  }
  // Rows shown for another link end the dismissal, so the earlier link can offer rows again.
  if (c.dismissed_at != query->start) c.dismissed_at.reset();
  c.query_start = query->start;
  fill_rows(c, candidates);
  place_popup(w, static_cast<int>(candidates.size()));
  gtk_widget_set_visible(GTK_WIDGET(c.popup), TRUE);
  c.shown_for = query;
}

}  // namespace

void update_completion(WindowState& w) {
  if (w.completion && w.completion->accepting) return;
  complete_query(w, query_at_cursor(w));
}

// Moving the cursor can refresh or hide a visible popup but does not open one; that takes a buffer
// change.
void on_cursor_moved(WindowState& w) {
  if (!completion_visible(w)) return;
  // A typed key moves the cursor right after changing the text, and the
  // rows were made for that text and place already.
  if (w.completion->accepting) return;
  const auto query = query_at_cursor(w);
  if (query && query == w.completion->shown_for) return;
  complete_query(w, query);
}

// Replaces the text from the query's start to the cursor with the selected row's string. With
// "[[No" and the string "Note" the buffer gets "[[Note]]"; if "]]" already follows the cursor,
// only "Note" goes in and the cursor steps over the brackets.
void accept_completion(WindowState& w) {
  if (!w.completion) return;
  CompletionPopup& c = *w.completion;
  GtkListBoxRow* row = gtk_list_box_get_selected_row(c.list);
  if (!row) return;
  const auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
  if (index >= c.inserts.size()) return;
  const std::string insert = c.inserts[index];
  const std::int32_t start = c.query_start;
  gtk_widget_set_visible(GTK_WIDGET(c.popup), FALSE);

  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextIter cursor = cursor_iter(buffer), after = cursor;
  // Near the buffer's end this stops early, and the shorter slice does not equal "]]".
  gtk_text_iter_forward_chars(&after, 2);
  char* next = gtk_text_iter_get_slice(&cursor, &after);
  const bool closed = std::string_view(next) == "]]";
  g_free(next);
  const std::string text = closed ? insert : insert + "]]";

  // The changes below come back through on_buffer_changed to update_completion, which must skip
  // them or it would search half-replaced text.
  c.accepting = true;
  // Groups the deletion and the insertion into one undo step.
  gtk_text_buffer_begin_user_action(buffer);
  GtkTextIter from;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
  cursor = cursor_iter(buffer);
  gtk_text_buffer_delete(buffer, &from, &cursor);
  // Buffer changes invalidate iterators, so the place is looked up again; the insertion then
  // leaves this iterator just after the new text.
  gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
  gtk_text_buffer_insert(buffer, &from, text.data(), static_cast<int>(text.size()));
  if (closed) {
    gtk_text_iter_forward_chars(&from, 2);
    gtk_text_buffer_place_cursor(buffer, &from);
  }
  gtk_text_buffer_end_user_action(buffer);
  c.accepting = false;
}

void move_completion_selection(WindowState& w, int delta) {
  if (!w.completion) return;
  GtkListBox* list = w.completion->list;
  int n = 0;
  for (GtkWidget* r = gtk_widget_get_first_child(GTK_WIDGET(list)); r; r = gtk_widget_get_next_sibling(r)) ++n;
  // Keeps the modulo below from dividing by zero; the row lookup then finds nothing and the
  // selection is cleared.
  if (n == 0) n = 1;
  GtkListBoxRow* selected = gtk_list_box_get_selected_row(list);
  const int current = selected ? gtk_list_box_row_get_index(selected) : 0;
  // The second modulo makes a negative step wrap: with 4 rows, going up from row 0 gives -1, then
  // 3.
  if (GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, ((current + delta) % n + n) % n))
    gtk_list_box_select_row(list, row);
  else
    gtk_list_box_unselect_all(list);
}

bool on_completion_key(WindowState& w, guint key, GdkModifierType state) {
  if (!w.edit || !completion_visible(w)) return false;
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  switch (key) {
    case GDK_KEY_n:
      // A plain n or p is text for the buffer; with Ctrl they act as Down and Up.
      if (!ctrl) return false;
      [[fallthrough]];
    case GDK_KEY_Down:
      move_completion_selection(w, 1);
      return true;
    case GDK_KEY_p:
      if (!ctrl) return false;
      [[fallthrough]];
    case GDK_KEY_Up:
      move_completion_selection(w, -1);
      return true;
    case GDK_KEY_Tab:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      accept_completion(w);
      return true;
    case GDK_KEY_Escape:
      // Remembers which link was dismissed, so typing on in it keeps the popup away while another
      // link still gets one.
      w.completion->dismissed_at = w.completion->query_start;
      hide_completion(w);
      return true;
    default:
      return false;
  }
}

}  // namespace vesk
