#include "app/window/document/document.hpp"

#include <unistd.h>

#include "app/window/document/disk.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/line_diff.hpp"
#include "app/window/document/memory_fit.hpp"
#include "app/window/document/open_file.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/save.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t DISCARD_WINDOW_US = 5000000;

std::string window_title(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return lossy_utf8(name.native());
}

// What the machine can spare decides how much of a long text is shown: the
// start that fits, with a banner that says how much, or a page that says
// why nothing is. Answers the banner.
std::optional<std::string> keep_what_fits(FileRead& read, const fs::path& path) {
  if (read.refusal) return std::nullopt;
  const std::optional<std::uint64_t> budget = document_budget();
  if (!budget) return std::nullopt;
  const MemoryFit fit = fit_in_memory(read.content, *budget);
  if (fit.whole) return std::nullopt;
  if (fit.lines == 0) {
    read.refusal = too_large_refusal(fit, *budget);
    read.content = refusal_page(*read.refusal, display_path(path));
    return std::nullopt;
  }
  read.content.resize(fit.bytes);
  read.content.shrink_to_fit();
  return shown_in_part_banner(fit, *budget);
}

}  // namespace

std::string new_file_message(const std::optional<fs::path>& vault, const fs::path& path) {
  const fs::path folder = fs::absolute(path).lexically_normal().parent_path();
  if (vault && path_inside(folder, *vault)) {
    const fs::path rel = folder.lexically_relative(fs::absolute(*vault).lexically_normal());
    const std::string where = (rel.empty() || rel == ".") ? "in the vault" : "in " + lossy_utf8(rel.native());
    return "New note " + where + " \u00b7 saved once you type";
  }
  return "New file \u00b7 saved once you type";
}

void open_document(WindowState& w, const fs::path& path, const JumpTarget& target, const OpenEdit& edit) {
  // Callers commit a live edit through confirm_leave; one still here belongs
  // to the old document and must not be spliced into the new one.
  if (w.edit) w.hooks.end_edit(w);
  const bool is_stdin = is_capture_file(path);
  const auto vault = vault_path();
  FileRead read = read_document_file(path, vault);
  if (is_stdin) ::unlink(path.c_str());
  if (read.refusal) read.content = refusal_page(*read.refusal, display_path(path));
  if (edit.mode != -1 && read.new_file) read.content = edit.text;

  DocumentKind kind{DocumentKind::Kind::Note, std::nullopt};
  if (!read.refusal) kind = classify_document(path, read.content);
  const std::optional<std::string> partial = keep_what_fits(read, path);
  if (read.refusal) kind = DocumentKind{DocumentKind::Kind::Note, std::nullopt};

  auto& doc = w.doc;
  doc.path = (is_stdin || path.empty()) ? std::nullopt : std::optional<fs::path>(path);
  doc.kind = kind;
  doc.crlf = is_crlf(read.content);
  // A part shown is never saved over the whole, nor edited, nor followed.
  doc.readable = !read.refusal && !is_stdin && !partial;
  doc.saved = (doc.readable && !read.content.empty()) ? read.content : std::string();
  doc.source = std::move(read.content);
  doc.not_saved_banner.reset();
  doc.disk_banner.reset();
  doc.before_untaken.reset();
  doc.partial_banner = partial;
  doc.moved_path.reset();
  doc.pending_read.reset();
  doc.on_disk = doc.readable && !read.new_file;
  doc.discard_prompt_at.reset();

  const auto selected = view_private(w.view).selected;
  const bool patched = render_document(w);

  const std::string title = is_stdin ? "stdin" : window_title(path);
  gtk_window_set_title(GTK_WINDOW(w.window), title.c_str());
  gtk_label_set_text(w.message_label, is_stdin ? "stdin" : display_path(path).c_str());
  watch_file(w, doc.readable ? doc.path : std::nullopt);

  const auto* offset = std::get_if<JumpTarget::Offset>(&target.value);
  if (patched && offset && !offset->y) {
    if (selected && *selected < view_private(w.view).blocks.size()) select_block(w.view, *selected);
  } else if (loading_in_place(w) && offset && !offset->y) {
    // The same note again, still shown as it was: the reader returns to their place.
  } else {
    jump_when_loaded(w, target);
  }
  update_status(w);
  if (read.new_file) w.hooks.start_open_edit(w, edit);
  if (read.new_file && doc.readable) show_message(w, new_file_message(vault, path));
}

bool confirm_leave(WindowState& w) {
  if (w.edit) {
    // The live edit goes into the source first; a failed save shows the
    // note read-only again, where the user left it.
    const ReadingAnchor anchor = scroll_anchor(w);
    w.hooks.commit_edit(w);
    if (save_document(w, true)) return true;
    restore_location(w, anchor);
  } else if (save_document(w, true)) {
    return true;
  }
  const std::int64_t now = g_get_monotonic_time();
  const std::optional<std::int64_t> last = w.doc.discard_prompt_at;
  w.doc.discard_prompt_at = now;
  if (!last || now - *last >= DISCARD_WINDOW_US) {
    show_message(w, "NOT SAVED \u00b7 do that again to discard your changes", PROMPT_MS);
    return false;
  }
  w.doc.discard_prompt_at.reset();
  return true;
}

void reload_document(WindowState& w) {
  if (!confirm_leave(w) || !w.doc.path) return;
  const fs::path path = *w.doc.path;
  // A note read again in place keeps the block at the top where it is on
  // screen, also when text above it changed on disk; its cursor stays.
  const bool in_place = w.doc.kind.is_note() && w.last_rendered == path;
  ReadingAnchor anchor = scroll_anchor(w);
  const std::string before = in_place ? w.doc.source : std::string();
  open_document(w, path, JumpTarget{JumpTarget::Offset{top_offset(w)}});
  if (in_place && w.doc.kind.is_note() && w.last_rendered == path) {
    anchor.source = shift_offset(before, w.doc.source, anchor.source);
    return_when_loaded(w, anchor, true, false);
  }
  show_message(w, "Reloaded");
}

void open_from_request(WindowState& w, const fs::path& path, const JumpTarget& target, bool record_history) {
  if (!confirm_leave(w)) return;
  push_history(w, record_history);
  open_document(w, path, target);
}

}  // namespace vesk
