/*
 * Carries out the row selected in the switcher: it hides the switcher, gives the focus back to the
 * view and then lets run_row act on the kind of row. A new note may need a second round, in which
 * the switcher stays up for a template and the title waits in w.doc until that row is activated. A
 * window that still has no document once the work is done is closed.
 */
#include "app/window/switcher/activate_row.hpp"

#include "app/window/document/document.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/switcher/commands.hpp"
#include "app/window/switcher/new_note.hpp"
#include "app/window/switcher/switcher.hpp"

namespace vesk {

namespace {

bool has_document(const WindowState& w) { return w.doc.kind.kind != DocumentKind::Kind::None; }

// False when the row's work is not finished yet (a template is being chosen).
bool run_row(WindowState& w, const SwitcherRow& row) {
  if (const auto* note = std::get_if<SwitcherRow::Note>(&row.value)) {
    if (confirm_leave(w)) {
      push_history(w, has_document(w));
      open_document(w, note->path, JumpTarget{});
    }
  } else if (const auto* fresh = std::get_if<SwitcherRow::NewNote>(&row.value)) {
    start_new_note(w, fresh->title, TitleFrom::Typed);
    if (gtk_widget_get_visible(GTK_WIDGET(w.switcher))) return false;
  } else if (const auto* tpl = std::get_if<SwitcherRow::Template>(&row.value)) {
    // Moving from an optional leaves it engaged, so the reset is what marks the waiting title as
    // used.
    std::optional<std::string> title = std::move(w.doc.new_note_title);
    w.doc.new_note_title.reset();
    last_template() = tpl->path;
    if (title) create_note(w, *title, tpl->path, w.doc.new_note_from);
  } else if (const auto* heading = std::get_if<SwitcherRow::Heading>(&row.value)) {
    jump_to_target(w, JumpTarget{JumpTarget::Offset{heading->offset}});
  } else if (const auto* command = std::get_if<SwitcherRow::Command>(&row.value)) {
    run_command(w, command->id);
  }
  return true;
}

}  // namespace

void activate_switcher_row(WindowState& w) {
  GtkListBoxRow* selected = gtk_list_box_get_selected_row(w.switcher_list);
  if (!selected) return;
  // The row may close the window.
  const auto keep = w.shared_from_this();
  const auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(selected));
  const auto& rows = w.switcher_state->rows;
  // A copy, because the action may change the switcher's rows while it runs. An index out of range
  // becomes a header, for which run_row does nothing.
  const SwitcherRow row = index < rows.size() ? rows[index] : SwitcherRow{SwitcherRow::Header{}};
  // Hidden before run_row, which takes a visible switcher after start_new_note as a sign that a
  // template is still to be chosen.
  gtk_widget_set_visible(GTK_WIDGET(w.switcher), FALSE);
  w.switcher_state->notes.reset();
  gtk_widget_grab_focus(GTK_WIDGET(w.view));
  if (!run_row(w, row)) return;
  if (!has_document(w)) gtk_window_close(GTK_WINDOW(w.window));
}

}  // namespace vesk
