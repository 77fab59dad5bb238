/*
 * Turns a link target or the selected block into an action: a web address goes to launch_uri, a
 * note name is resolved in the vault and opened. Clicked targets and block links meet in
 * open_link, which splits web links from note links. An address whose scheme is not on the short
 * list needs two requests in a row, and w.doc.link_confirm carries the first one over to the
 * second.
 */
#include "app/window/reading/link_actions.hpp"

#include "app/window/document/document.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/jump.hpp"
#include "app/window/document/status.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/tasks.hpp"
#include "app/window/reading/launch_uri.hpp"
#include "core/obsidian.hpp"

namespace vesk {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The pending confirmation is taken out before the check, so every request uses it up. For
// addresses that need one, asking for A, then B, then A again prompts three times, because B's
// record replaced A's.
void open_url(WindowState& w, const std::string& url) {
  const std::int64_t now = g_get_monotonic_time();
  std::optional<LinkConfirm> pending = std::move(w.doc.link_confirm);
  w.doc.link_confirm.reset();
  if (url_opens_now(url, pending, now)) {
    launch_uri(GTK_WINDOW(w.window), url);
    return;
  }
  w.doc.link_confirm = LinkConfirm{url, now};
  show_message(w, "Opens " + url + " \u00b7 do that again to open it", PROMPT_MS);
}

// An empty name means a heading of the note already open, so nothing is left or loaded. A name the
// vault cannot resolve starts a new note under that name.
void open_note_link(WindowState& w, const LinkTarget::Note& note) {
  if (note.name.empty()) {
    if (note.fragment) jump_to_target(w, JumpTarget{JumpTarget::Heading{*note.fragment}});
    return;
  }
  const auto vault = vault_path();
  if (!vault) {
    show_message(w, "No vault found");
    return;
  }
  const auto found = resolve_wikilink(*vault, w.doc.path, note.name);
  if (!found) {
    w.hooks.start_new_note(w, note.name, TitleFrom::Link);
    return;
  }
  const JumpTarget target =
      note.fragment ? JumpTarget{JumpTarget::Heading{*note.fragment}} : JumpTarget{JumpTarget::Top{}};
  // Asked before anything changes: a refusal returns with no history entry pushed and the current
  // document still open.
  if (!confirm_leave(w)) return;
  push_history(w, true);
  open_document(w, *found, target);
}

// Whether the block has text of its own besides its links and its bullet.
bool has_own_text(const GtkTextIter& start, const GtkTextIter& end,
                  const std::vector<const Link*>& links) {
  // Only letters and digits outside links count, so two links joined by a comma have no own text,
  // while a word in front of them does.
  GtkTextIter it = start;
  while (gtk_text_iter_compare(&it, &end) < 0) {
    const gunichar c = gtk_text_iter_get_char(&it);
    const std::int32_t o = gtk_text_iter_get_offset(&it);
    if (g_unichar_isalnum(c) && !iter_has_tag(&it, "bullet")) {
      bool in_link = false;
      for (const Link* l : links) in_link = in_link || (l->start <= o && o < l->end);
      if (!in_link) return true;
    }
    // GTK also returns FALSE on arriving at the buffer's end, where there is no character left to
    // read.
    if (!gtk_text_iter_forward_char(&it)) break;
  }
  return false;
}

}  // namespace

bool trusted_scheme(std::string_view url) {
  const std::string_view scheme = url.substr(0, url.find(':'));
  for (std::string_view s : {"http", "https", "mailto", "obsidian"})
    if (ascii_iequal(scheme, s)) return true;
  return false;
}

bool url_opens_now(std::string_view url, const std::optional<LinkConfirm>& pending, std::int64_t now) {
  if (trusted_scheme(url)) return true;
  // The limit is strict: a repeat after 4999999 microseconds opens, one after 5000000 prompts
  // again.
  return pending && pending->url == url && now - pending->at < LINK_CONFIRM_US;
}

void open_link(WindowState& w, const LinkTarget& target) {
  if (const auto* url = target.url())
    open_url(w, url->text);
  else if (const auto* note = target.note())
    open_note_link(w, *note);
}

std::optional<LinkTarget> link_at_offset(WindowState& w, std::int32_t offset) {
  for (const auto& l : w.doc.rendered.links)
    if (l.start <= offset && offset < l.end) return l.target;
  return std::nullopt;
}

void follow_block_link(WindowState& w) {
  const auto selected = view_private(w.view).selected;
  if (!selected) return;
  auto it = block_iters(w.view, *selected);
  if (!it) return;
  const std::int32_t start = gtk_text_iter_get_offset(&it->first), end = gtk_text_iter_get_offset(&it->second);
  for (const auto& l : w.doc.rendered.links)
    if (start <= l.start && l.start <= end) {
      const LinkTarget target = l.target;  // opening replaces the rendered note
      open_link(w, target);
      return;
    }
  show_message(w, "No link in this block");
}

void activate_block(WindowState& w) {
  if (!w.doc.kind.is_note()) {
    edit_current_block(w);
    return;
  }
  const auto selected = view_private(w.view).selected;
  if (!selected) return;
  // The selection is an index kept apart from the blocks, so it is checked against their count
  // before it is used.
  if (*selected < w.doc.rendered.blocks.size()) {
    if (const auto fold = w.doc.rendered.blocks[*selected].fold) {
      toggle_callout(w, *fold);
      return;
    }
  }
  auto it = block_iters(w.view, *selected);
  if (!it) return;
  const std::int32_t start = gtk_text_iter_get_offset(&it->first), end = gtk_text_iter_get_offset(&it->second);
  // These point into the rendered note's links and are good only until it is rendered again; they
  // are used up before anything opens.
  std::vector<const Link*> links;
  for (const auto& l : w.doc.rendered.links)
    if (start <= l.start && l.start < end) links.push_back(&l);
  // A block with neither links nor text, such as an empty one, also goes to the editor, which is
  // why the empty list is tested too.
  if (has_own_text(it->first, it->second, links) || links.empty())
    edit_current_block(w);
  else
    follow_block_link(w);
}

}  // namespace vesk
