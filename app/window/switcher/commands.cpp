/*
 * Runs the switcher's commands on a window. run_command waits for the document to be loaded and
 * then run_command_now picks the action, which is either a call into another part of the window or
 * one of the functions here. Those check first whether the document allows the action and answer a
 * refusal with show_message. untick_all, unticked_message, obsidian_uri and editor_command work
 * without a window: they compute the text, link or argument list that the window functions then
 * apply or launch.
 */
#include "app/window/switcher/commands.hpp"

#include <glib.h>

#include "app/vault/templates.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/open_file.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "app/window/document/view_modes.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/edit_keys.hpp"
#include "app/window/editing/tasks.hpp"
#include "app/window/reading/find.hpp"
#include "app/window/reading/launch_uri.hpp"
#include "app/window/settings/settings_page.hpp"
#include "app/window/switcher/switcher.hpp"
#include "core/obsidian.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// No reserved characters are allowed through and UTF-8 is not kept, so slashes and non-ASCII bytes
// are percent-encoded as well: "sub/a b" becomes "sub%2Fa%20b".
std::string uri_escaped(const std::string& text) {
  char* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

// Reads the length from the lead byte, so 0xE2 gives 3; a stray continuation byte counts as 1. The
// result is cut at the end of the text, and at must lie before that end.
std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - at);
}

// Refusals of the note-changing commands, in their order; none: allowed.
std::optional<std::string_view> note_edit_refusal(const WindowState& w) {
  // Tested before the missing path, so that an empty window is not told about stdin.
  if (w.doc.kind.kind == DocumentKind::Kind::None) return "Nothing to edit";
  if (!w.doc.path) return "stdin can't be edited";
  if (!w.doc.readable) return "This file couldn't be read, so it can't be edited";
  if (w.doc.kind.is_code()) return "That works in notes";
  return std::nullopt;
}

void uncheck_all_tasks(WindowState& w) {
  if (auto refusal = note_edit_refusal(w)) {
    show_message(w, *refusal);
    return;
  }
  Unticked result = untick_all(w.doc.source, w.doc.rendered.tasks);
  if (result.count == 0) {
    show_message(w, "No ticked tasks");
    return;
  }
  // Taken while the old text is still in place; apply_source gets its source position along with
  // the new text.
  const ReadingAnchor anchor = scroll_anchor(w);
  apply_source(w, std::move(result.text), static_cast<std::size_t>(anchor.source), true);
  show_message(w, unticked_message(result.count));
}

void copy_file_path(WindowState& w) {
  if (!w.doc.path) {
    show_message(w, "stdin has no path");
    return;
  }
  const std::string text = lossy_utf8(w.doc.path->native());
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(w.window)), text.c_str());
  show_message(w, "Copied path");
}

void open_in_obsidian(WindowState& w) {
  // No path, no vault and a note outside the vault all end in an empty uri, and so in the same
  // message.
  const auto vault = w.doc.path ? vault_path() : std::nullopt;
  const auto uri = vault ? obsidian_uri(*vault, *w.doc.path) : std::nullopt;
  if (!uri) {
    show_message(w, "Not a note in the vault");
    return;
  }
  launch_uri(GTK_WINDOW(w.window), *uri);
}

void edit_in_editor(WindowState& w) {
  if (!w.doc.path) {
    show_message(w, "stdin can't be opened in an editor");
    return;
  }
  // The editor reads the file from disk, so an open edit is committed and then saved first. When
  // the save fails, no editor is started.
  commit_edit(w);
  if (!save_document(w, true)) return;
  const std::vector<std::string> args = editor_command(*w.doc.path);
  std::vector<char*> argv;
  // argv borrows the strings of args, which must stay alive and unchanged until the spawn returns;
  // the null pointer ends the list.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The launcher detaches with setsid -f, so the shell ends at once; reap it.
  GPid pid = 0;
  if (g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, &pid, nullptr))
    g_child_watch_add(pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
}

void open_daily_note(WindowState& w) {
  auto daily = ensure_daily_note();
  if (!daily) {
    show_message(w, daily.error());
    return;
  }
  // Asked once the daily note is at hand, so an error above leaves the current document alone. The
  // history entry is pushed before open_document replaces what it refers to.
  if (!confirm_leave(w)) return;
  push_history(w, w.doc.kind.kind != DocumentKind::Kind::None);
  open_document(w, *daily, JumpTarget{});
}

}  // namespace

Unticked untick_all(std::string_view source, const std::vector<TaskMark>& tasks) {
  Unticked out{std::string(source), 0};
  // Goes from the last task to the first, because replacing a mark of several bytes with one space
  // shifts what follows it. With tasks in source order, the offsets still to come stay valid.
  for (auto t = tasks.rbegin(); t != tasks.rend(); ++t) {
    if (!t->ticked) continue;
    const std::size_t o = static_cast<std::size_t>(t->source_offset);
    // Skips an offset that does not sit right behind a bracket: in "- [x] a" the mark is at 3 and
    // the bracket at 2. The test for 0 keeps o - 1 from wrapping around.
    if (o == 0 || o > out.text.size() || out.text[o - 1] != '[') continue;
    // The text may end right after the bracket, which leaves no character to replace.
    if (o == out.text.size())
      out.text.push_back(' ');
    else
      out.text.replace(o, utf8_length_at(out.text, o), " ");
    ++out.count;
  }
  return out;
}

std::string unticked_message(std::size_t count) {
  return "Unticked " + std::to_string(count) + " task" + (count == 1 ? "" : "s") + " \u00b7 u undoes";
}

std::optional<std::string> obsidian_uri(const fs::path& vault, const fs::path& note) {
  if (!path_inside(note, vault)) return std::nullopt;
  // Both paths are made absolute and normalized alike, so that the relative path below is taken
  // between comparable forms.
  const fs::path v = fs::absolute(vault).lexically_normal();
  const fs::path n = fs::absolute(note).lexically_normal();
  std::string name;
  // Keeps the last real component as the vault's name. A trailing slash yields an empty last part,
  // so /home/me/Notes/ still gives Notes.
  for (const auto& part : v)
    if (!part.empty() && part != "/") name = lossy_utf8(part.native());
  const std::string file = lossy_utf8(n.lexically_relative(v).generic_string());
  return "obsidian://open?vault=" + uri_escaped(name) + "&file=" + uri_escaped(file);
}

std::vector<std::string> editor_command(const fs::path& path) {
  // The second "sh" fills $0 and the path arrives as $1, so spaces and quotes in it are not parsed
  // as shell code.
  return {"sh", "-c", "setsid -f omarchy-launch-editor \"$1\" >/dev/null 2>&1", "sh", path.native()};
}

namespace {
// Declared ahead because run_command calls it before its definition.
void run_command_now(WindowState& w, CommandId id);
}  // namespace

void run_command(WindowState& w, CommandId id) {
  // Commands act on the document's blocks: all of a long note first.
  when_loaded(w, [id](WindowState& x) { run_command_now(x, id); });
}

namespace {

// There is no default case, so a compiler that checks enum switches can point out a CommandId
// without one.
void run_command_now(WindowState& w, CommandId id) {
  using C = CommandId;
  switch (id) {
    case C::Back: go_back(w); break;
    case C::Forward: go_forward(w); break;
    case C::Outline: open_switcher(w, SwitcherMode::Headings); break;
    case C::FindInNote: open_find_bar(w); break;
    case C::FocusMode: toggle_focus_mode(w); break;
    case C::CopyBlock: copy_block(w); break;
    case C::EditBlock: edit_current_block(w); break;
    case C::EditNoteSource: edit_note_source(w); break;
    case C::WrapLines:
      if (w.doc.kind.is_code())
        toggle_wrap(w);
      else
        show_message(w, "Notes always wrap");
      break;
    case C::NewBlockBelow: insert_block_below(w); break;
    case C::ToggleTask: toggle_task_here(w); break;
    case C::UncheckAllTasks: uncheck_all_tasks(w); break;
    case C::HideDoneTasks: toggle_hide_done(w); break;
    case C::Undo: undo_redo(w, true); break;
    case C::Redo: undo_redo(w, false); break;
    case C::CopyFilePath: copy_file_path(w); break;
    case C::OpenInObsidian: open_in_obsidian(w); break;
    case C::EditInEditor: edit_in_editor(w); break;
    case C::DailyNote: open_daily_note(w); break;
    case C::Reload: reload_document(w); break;
    case C::Settings: show_settings(w); break;
    case C::Close: gtk_window_close(GTK_WINDOW(w.window)); break;
  }
}

}  // namespace

}  // namespace vesk
