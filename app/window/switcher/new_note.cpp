/*
 * Turns a title into an open, editable document, with the first text and the place to start typing
 * already worked out. start_new_note sends the title through the template list when the vault has
 * templates, and otherwise goes straight to create_note. create_note resolves the path, opens
 * whatever is already there, or builds the first text with new_note_edit and hands it to
 * open_document. The helpers before them work on byte offsets into the template text, so any
 * change to that text makes earlier line positions stale.
 */
#include "app/window/switcher/new_note.hpp"

#include <sys/stat.h>

#include <vector>

#include "app/vault/templates.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/history.hpp"
#include "app/window/document/status.hpp"
#include "app/window/switcher/switcher.hpp"
#include "core/obsidian.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// One line of the body: where it starts and where its text ends (before "\r\n" or "\n").
struct Line {
  std::size_t start = 0, end = 0;
};

// Gives the offset just past the front matter, whose closing line may carry trailing blanks. For
// "---\na: 1\n---\nHi" the search starts at 4, passes "a: 1", meets the second "---" at 9 and
// returns 13.
std::size_t body_start(std::string_view text) {
  std::size_t at = 0;
  if (text.starts_with("---\n"))
    at = 4;
  else if (text.starts_with("---\r\n"))
    at = 5;
  else
    return 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    if (trim_end(text.substr(at, next - at)) == "---") return next;
    at = next;
  }
  return 0;  // never closed: the whole text is the body
}

// "A\r\nB" gives {0, 1} and {3, 4}. A newline at the very end adds no empty line after it, and a
// last line without one is still listed.
std::vector<Line> body_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = body_start(text);
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    if (end > at && text[end - 1] == '\r') --end;
    lines.push_back({at, end});
    at = next;
  }
  return lines;
}

// The empty string has to be refused apart, because find_first_not_of gives npos for it as well.
bool only(std::string_view s, char c) { return !s.empty() && s.find_first_not_of(c) == std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-", "*", "+", "1." or "1)", then nothing or blanks and an optional "[ ]".
bool is_empty_item(std::string_view t) {
  std::size_t i = 0;
  if (!t.empty() && (t[0] == '-' || t[0] == '*' || t[0] == '+')) {
    i = 1;
  } else {
    while (i < t.size() && i < 10 && is_digit(t[i])) ++i;
    // At most nine digits make a list number: the loop may reach ten, so "1234567890." leaves i at
    // 10 and is refused here.
    if (i == 0 || i > 9 || i >= t.size() || (t[i] != '.' && t[i] != ')')) return false;
    ++i;
  }
  if (i == t.size()) return true;
  const std::size_t blanks = t.find_first_not_of(" \t", i);
  // Text right behind the marker means this is no list item, which rules out "-x", "---" and
  // "**bold**".
  if (blanks == i) return false;
  const std::string_view rest = blanks == std::string_view::npos ? std::string_view{} : t.substr(blanks);
  return rest.empty() || rest == "[ ]";
}

// Closing emphasis is cut first, so "**Date:**" counts as a label just as "Date:" does.
bool is_label(std::string_view t) {
  while (!t.empty() && (t.back() == '*' || t.back() == '_')) t.remove_suffix(1);
  return t.ends_with(':');
}

// A spot to type into: an empty heading, a label, an empty quote or list item.
bool is_blank_slot(std::string_view t) {
  // Expects trimmed text: "> " with its blank would fail the comparison with ">".
  return only(t, '#') || is_label(t) || t == ">" || is_empty_item(t);
}

// A line that begins with "#" as a heading may: after up to three spaces.
bool starts_with_hash(std::string_view line) {
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  // A fourth space is not skipped, so a line indented that far does not count. i never passes the
  // line's size, which keeps substr from throwing.
  return line.substr(i).starts_with('#');
}

// A heading of level two or more whose section is empty.
bool is_empty_section(std::string_view text, const std::vector<Line>& lines, std::size_t i) {
  if (!trim(text.substr(lines[i].start, lines[i].end - lines[i].start)).starts_with("##")) return false;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    const std::string_view line = text.substr(lines[k].start, lines[k].end - lines[k].start);
    // A following "#" line ends the section whatever its level, so "## A" directly before "### B"
    // counts as empty. The untrimmed line is passed because its indent matters.
    if (starts_with_hash(line)) return true;
    if (!trim(line).empty()) return false;
  }
  return true;
}

// "#" alone or followed by a space or a tab: a level-one heading's line.
bool is_title_line(std::string_view line) {
  return line.starts_with('#') && (line.size() == 1 || line[1] == ' ' || line[1] == '\t');
}

// Only the first title line is considered. With the name "Plan", "#" becomes "# Plan" and "#
// Meeting:" becomes "# Meeting: Plan"; a heading that already has other text is left alone.
void fill_title_line(std::string& text, std::string_view name) {
  for (const Line& line : body_lines(text)) {
    const std::string_view raw = std::string_view(text).substr(line.start, line.end - line.start);
    const std::string_view r = trim_end(raw);
    if (!is_title_line(raw)) continue;
    std::string filled;
    if (r == "#")
      filled = "# " + std::string(name);
    else if (r.ends_with(':'))
      filled = std::string(r) + " " + std::string(name);
    else
      return;
    // The new line is built beforehand because r points into text. After the replacement the
    // remaining offsets no longer hold, so the loop must end here. The line ending lies outside
    // the range and survives.
    text.replace(line.start, line.end - line.start, filled);
    return;
  }
}

bool has_document(const WindowState& w) { return w.doc.kind.kind != DocumentKind::Kind::None; }

}  // namespace

// Only the last extension goes: "a.b.md" gives "a.b".
std::string note_name_of(const fs::path& path) {
  const fs::path file = path.filename();
  if (file.empty() || file == "." || file == "..") return {};
  const std::string name = lossy_utf8(file.native());
  if (name.starts_with('.')) return name;
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

OpenEdit new_note_edit(std::string_view name, const std::optional<std::string>& expanded_template) {
  // A template of nothing but blanks is treated like no template.
  if (!expanded_template || trim(*expanded_template).empty())
    return OpenEdit{"# " + std::string(name) + "\n", 2, 0};
  OpenEdit edit{*expanded_template, 2, 0};
  // Has to come before body_lines, since filling the title shifts every line after it.
  fill_title_line(edit.text, name);
  const std::string_view text = edit.text;
  const std::vector<Line> lines = body_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = trim(text.substr(lines[i].start, lines[i].end - lines[i].start));
    if (t.empty()) continue;
    // Tested before the empty section, so a bare "##" or "## Agenda:" is taken as a slot, at the
    // end of its line. In "# Plan\n\nDate:\n" the first slot is "Date:", which gives offset 13.
    if (is_blank_slot(t)) {
      edit.mode = 0;
      edit.offset = lines[i].end;
      break;
    }
    if (is_empty_section(text, lines, i)) {
      edit.mode = 1;
      edit.offset = lines[i].start;
      break;
    }
  }
  return edit;
}

std::string template_placeholder(std::string_view title) {
  const auto slash = title.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? title : title.substr(slash + 1);
  return "Start \u201c" + std::string(last) + "\u201d from a template";
}

void start_new_note(WindowState& w, std::string_view title, TitleFrom from) {
  const auto vault = vault_path();
  if (!vault) {
    show_message(w, "No vault found");
    return;
  }
  const auto templates = list_templates(*vault);
  // A listing that failed and an empty one are treated alike: the note is made without a template.
  if (templates && !templates->empty()) {
    open_switcher(w, SwitcherMode::Templates);
    // The title waits here while a template is chosen. close_switcher clears it, so leaving the
    // panel drops the pending note.
    w.doc.new_note_title = std::string(title);
    w.doc.new_note_from = from;
    gtk_entry_set_placeholder_text(w.switcher_entry, template_placeholder(title).c_str());
    return;
  }
  create_note(w, title, std::nullopt, from);
}

void create_note(WindowState& w, std::string_view title, const std::optional<fs::path>& template_path,
                 TitleFrom from) {
  const auto vault = vault_path();
  if (!vault) {
    show_message(w, "No vault found");
    return;
  }
  const auto path = new_note_path(*vault, title, w.doc.path, from);
  if (!path) {
    show_message(w, path.error());
    return;
  }
  struct stat st;
  // An existing file is opened as it is, without an edit request, so no template text is offered
  // for it.
  if (::stat(path->c_str(), &st) == 0) {
    // Asked before the history is touched, so a refusal leaves both the history and the current
    // document as they were.
    if (!confirm_leave(w)) return;
    push_history(w, has_document(w));
    open_document(w, *path, JumpTarget{});
    return;
  }
  const std::string name = note_name_of(*path);
  std::optional<std::string> expanded;
  if (template_path) {
    // A template that cannot be read leaves expanded empty, and new_note_edit then falls back to
    // the plain heading.
    if (auto text = read_utf8_file(*template_path)) expanded = expand_template(*text, name);
  }
  OpenEdit edit = new_note_edit(name, expanded);
  if (!confirm_leave(w)) return;
  push_history(w, has_document(w));
  open_document(w, *path, JumpTarget{}, edit);
}

}  // namespace vesk
