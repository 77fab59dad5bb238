/*
 * Runs the switcher panel: opens and closes it, rebuilds its list for the typed query, and moves
 * the selection while the entry keeps the keyboard focus. A change of the entry's text leads to
 * refresh_switcher, which gathers the inputs, lets plan_switcher decide the rows, and fills the
 * list box and switcher_state->rows side by side. An index into one is therefore an index into the
 * other, and the two must be changed together. connect_switcher has to run before the panel is
 * used, since it makes the switcher_state that the other functions dereference.
 */
#include "app/window/switcher/switcher.hpp"

#include "app/gobj.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/switcher/activate_row.hpp"
#include "app/window/switcher/switcher_rows.hpp"
#include "core/obsidian.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// Neither selectable nor activatable, so clicks pass it by. show_row also relies on the selectable
// flag to tell a header from an item.
GtkWidget* header_row(const std::string& text) {
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_widget_add_css_class(row, "sep");
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), gtk_label_new(text.c_str()));
  return row;
}

// The first argument must be valid Pango markup with its plain text already escaped, while kind is
// shown literally. The main label expands, which pushes the kind to the right edge, and a long
// name loses its middle so that both ends stay readable.
GtkWidget* item_row(const std::string& markup, const std::string& kind) {
  GtkWidget* main = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(main), markup.c_str());
  gtk_widget_set_hexpand(main, TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(main), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(main), 0.0f);
  GtkWidget* kind_label = gtk_label_new(kind.c_str());
  gtk_widget_add_css_class(kind_label, "kind");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_box_append(GTK_BOX(box), main);
  gtk_box_append(GTK_BOX(box), kind_label);
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
  return row;
}

// Taking the first child until none is left avoids stepping on from a widget that was just
// removed.
void clear_list(GtkListBox* list) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list))) gtk_list_box_remove(list, child);
}

// Scrolls the list just enough to show the row whole, with the section
// header right above it when scrolling up.
void show_row(GtkListBox* list, GtkListBoxRow* row) {
  GtkWidget* scroller = gtk_widget_get_ancestor(GTK_WIDGET(list), GTK_TYPE_SCROLLED_WINDOW);
  graphene_rect_t bounds, above;
  if (!scroller || !gtk_widget_compute_bounds(GTK_WIDGET(row), GTK_WIDGET(list), &bounds)) return;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
  const double value = gtk_adjustment_get_value(adjustment), page = gtk_adjustment_get_page_size(adjustment);
  double top = bounds.origin.y;
  const double bottom = top + bounds.size.height;
  GtkWidget* header = gtk_widget_get_prev_sibling(GTK_WIDGET(row));
  // The header is included only if it fits on one page together with the row; otherwise scrolling
  // to the header would cut off the row itself.
  if (header && GTK_IS_LIST_BOX_ROW(header) && !gtk_list_box_row_get_selectable(GTK_LIST_BOX_ROW(header)) &&
      gtk_widget_compute_bounds(header, GTK_WIDGET(list), &above) && bottom - above.origin.y <= page)
    top = above.origin.y;
  // With value 100 and page 200, a row from 280 to 320 ends past 300 and moves the value to 120. A
  // row at 60 whose header starts at 40 moves it to 40. A row already in full view moves nothing.
  if (top < value)
    gtk_adjustment_set_value(adjustment, top);
  else if (bottom > value + page)
    gtk_adjustment_set_value(adjustment, bottom - page);
}

// Rows just added have no place until the list is laid out, so focusing one
// scrolls nowhere: the selected row is shown on the first frame that has
// laid it out (a few frames at most).
void show_selection_when_laid_out(GtkListBox* list) {
  gtk_widget_add_tick_callback(
      GTK_WIDGET(list),
      [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
        auto& frames = *static_cast<int*>(data);
        // Looked up again on each frame instead of being captured, because a refresh in between
        // may have removed the row that was selected at first.
        GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(widget));
        // A height of zero means the row has not been laid out. The count ends the wait at the
        // tenth frame, so the callback cannot run on forever.
        if (row && gtk_widget_get_height(GTK_WIDGET(row)) == 0 && ++frames < 10) return G_SOURCE_CONTINUE;
        if (row) show_row(GTK_LIST_BOX(widget), row);
        return G_SOURCE_REMOVE;
      },
      new int(0), [](gpointer data) { delete static_cast<int*>(data); });
}

// Selects the row and scrolls it into view while the entry keeps the focus.
void select_row(WindowState& w, GtkListBoxRow* row) {
  gtk_list_box_select_row(w.switcher_list, row);
  gtk_widget_grab_focus(GTK_WIDGET(row));
  // The row held the focus for a moment, so it goes back to the entry. Selecting the text here
  // would make the next typed letter replace the whole query.
  gtk_entry_grab_focus_without_selecting(w.switcher_entry);
  show_selection_when_laid_out(w.switcher_list);
}

// No vault and a failed listing both give an empty list, which leaves the blank note as the only
// choice.
std::vector<TemplateEntry> vault_templates() {
  const auto vault = vault_path();
  if (!vault) return {};
  auto list = list_templates(*vault);
  return list ? std::move(*list) : std::vector<TemplateEntry>{};
}

}  // namespace

std::optional<fs::path>& last_template() {
  static std::optional<fs::path> chosen;
  return chosen;
}

namespace {

void show_switcher(WindowState& w, SwitcherMode mode) {
  // Listed afresh when it opens; kept while the vault stays as it was.
  w.switcher_state->notes.reset();
  // Set before the entry's text changes below, because that change can run refresh_switcher at
  // once, and it reads the mode.
  w.switcher_state->mode = mode;
  gtk_entry_set_placeholder_text(w.switcher_entry, std::string(placeholder_for(mode)).c_str());
  gtk_widget_set_visible(GTK_WIDGET(w.switcher), TRUE);
  // Emptying an already empty entry emits no "changed".
  const bool was_empty = gtk_entry_buffer_get_length(gtk_entry_get_buffer(w.switcher_entry)) == 0;
  gtk_editable_set_text(GTK_EDITABLE(w.switcher_entry), "");
  if (was_empty) refresh_switcher(w);
  gtk_widget_grab_focus(GTK_WIDGET(w.switcher_entry));
}

}  // namespace

void open_switcher(WindowState& w, SwitcherMode mode) {
  // The outline lists the note's headings: all of them once it is all in.
  when_loaded(w, [mode](WindowState& x) { show_switcher(x, mode); });
}

void close_switcher(WindowState& w) {
  gtk_widget_set_visible(GTK_WIDGET(w.switcher), FALSE);
  w.doc.new_note_title.reset();
  w.switcher_state->notes.reset();
  // Without a document there is nothing to return to, so closing the panel closes the window too.
  if (w.doc.kind.kind == DocumentKind::Kind::None)
    gtk_window_close(GTK_WINDOW(w.window));
  else
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

void refresh_switcher(WindowState& w) {
  SwitcherInputs in;
  const std::string query = gtk_editable_get_text(GTK_EDITABLE(w.switcher_entry));
  // in.query is only a view, so the string in query has to stay alive until plan_switcher has
  // returned.
  in.query = query;
  in.mode = w.switcher_state->mode;
  in.accent = w.doc.theme.accent;
  in.faint = w.doc.theme.text_faint;
  in.headings = w.doc.rendered.headings;
  // Only what the mode needs is fetched: templates for the template list, notes for the mixed and
  // the note list, and neither for the outline.
  if (in.mode == SwitcherMode::Templates) {
    in.templates = vault_templates();
    in.last_template = last_template();
  } else if (in.mode != SwitcherMode::Headings) {
    in.notes = current_note_choices(w.switcher_state->notes);
  }
  SwitcherPlan plan = plan_switcher(in);

  clear_list(w.switcher_list);
  w.switcher_state->rows.clear();
  for (auto& item : plan.items) {
    // A header's text is plain and an item's is markup, so each must go to its own builder.
    GtkWidget* row = item.row.is_header() ? header_row(item.text) : item_row(item.text, item.kind);
    gtk_list_box_append(w.switcher_list, row);
    // Moved last, since the header test above still reads item.row.
    w.switcher_state->rows.push_back(std::move(item.row));
  }
  if (plan.selected) {
    select_row(w, gtk_list_box_get_row_at_index(w.switcher_list, static_cast<int>(*plan.selected)));
  } else {
    gtk_list_box_unselect_all(w.switcher_list);
  }
}

// Steps over headers and wraps at both ends. With selectable rows 1, 2 and 4, going up from row 1
// gives k = 0 and ((0 - 1) % 3 + 3) % 3 = 2, which is row 4. Adding n is needed because % keeps
// the minus sign. A delta of 0, or no selection, picks the first selectable row.
void move_switcher_selection(WindowState& w, int delta) {
  const auto& rows = w.switcher_state->rows;
  std::vector<int> selectable;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].is_header()) selectable.push_back(static_cast<int>(i));
  if (selectable.empty()) return;
  const int n = static_cast<int>(selectable.size());
  int next = 0;
  if (delta != 0) {
    if (GtkListBoxRow* current = gtk_list_box_get_selected_row(w.switcher_list)) {
      const int index = gtk_list_box_row_get_index(current);
      for (int k = 0; k < n; ++k)
        if (selectable[static_cast<std::size_t>(k)] == index) next = ((k + delta) % n + n) % n;
    }
  }
  select_row(w, gtk_list_box_get_row_at_index(w.switcher_list, selectable[static_cast<std::size_t>(next)]));
}

bool on_switcher_key(WindowState& w, guint key, GdkModifierType state) {
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  switch (key) {
    case GDK_KEY_n:
      // Without ctrl, "n" and "p" are letters of the query and must reach the entry.
      if (!ctrl) return false;
      [[fallthrough]];
    case GDK_KEY_Tab:
    case GDK_KEY_Down:
      move_switcher_selection(w, 1);
      return true;
    case GDK_KEY_p:
      if (!ctrl) return false;
      [[fallthrough]];
    // Shift with Tab arrives as this key, not as GDK_KEY_Tab.
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_Up:
      move_switcher_selection(w, -1);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      activate_switcher_row(w);
      return true;
    case GDK_KEY_Escape:
      close_switcher(w);
      return true;
    default:
      return false;
  }
}

void free_switcher_state(SwitcherState* state) { delete state; }

void connect_switcher(WindowState& w) {
  w.switcher_state.reset(new SwitcherState);
  // The handlers hold the window weakly: a shared pointer kept by the window's own widgets would
  // keep it alive for good.
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  connect_signal<void, GtkEditable*>(w.switcher_entry, "changed", [weak](GtkEditable*) {
    with_window(weak, [](WindowState& x) { refresh_switcher(x); });
  });
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the keys come here before the entry's inner text widget, which would
  // otherwise use Tab, the arrows and Return itself.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect_signal<gboolean, GtkEventControllerKey*, guint, guint, GdkModifierType>(
      keys, "key-pressed", [weak](GtkEventControllerKey*, guint key, guint, GdkModifierType state) -> gboolean {
        auto x = weak.lock();
        if (!x) return FALSE;
        // Running a row may close the window.
        const auto keep = x;
        return on_switcher_key(*x, key, GdkModifierType(state & GDK_MODIFIER_MASK)) ? TRUE : FALSE;
      });
  // The widget takes ownership of the controller, so it is not unreferenced here.
  gtk_widget_add_controller(GTK_WIDGET(w.switcher_entry), keys);
  connect_signal<void, GtkListBox*, GtkListBoxRow*>(w.switcher_list, "row-activated",
                                                    [weak](GtkListBox* list, GtkListBoxRow* row) {
                                                      auto x = weak.lock();
                                                      if (!x) return;
                                                      // activate_switcher_row is given no row, so the
                                                      // clicked one is made the selection first. The
                                                      // locked pointer x keeps the window state alive
                                                      // during the call.
                                                      gtk_list_box_select_row(list, row);
                                                      activate_switcher_row(*x);
                                                    });
}

}  // namespace vesk
