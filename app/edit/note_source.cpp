/*
 * Turns an edit of one block, or of the whole text, into the note's new text and a caret offset,
 * and handles line endings and the front matter's date. apply_block_edit ties the pieces together:
 * it trims the edited text, compares it with what the editor started from, converts its line
 * breaks, then hands it to splice_block for an existing block or insert_block for a new one. The
 * comparison comes before the conversion, so an untouched edit returns the source as it was. No
 * state is shared between calls, and only bump_updated_date changes its argument.
 */
#include "app/edit/note_source.hpp"

#include <algorithm>

#include "app/edit/list_marker.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

bool is_break(char c) { return c == '\r' || c == '\n'; }

std::string_view trim_breaks_end(std::string_view s) {
  while (!s.empty() && is_break(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim_breaks_start(std::string_view s) {
  while (!s.empty() && is_break(s.front())) s.remove_prefix(1);
  return s;
}

// The number of "\n" in the run of "\r" and "\n" that ends at `offset`.
std::size_t breaks_before(std::string_view text, std::size_t offset) {
  // Counting only "\n" makes a "\r\n" one break: after "a\r\n\r\n" the result is 2.
  std::size_t n = 0;
  while (offset > 0 && is_break(text[offset - 1])) n += text[--offset] == '\n';
  return n;
}

// The number of "\n" in the run of "\r" and "\n" that begins at `offset`.
std::size_t breaks_after(std::string_view text, std::size_t offset) {
  std::size_t n = 0;
  while (offset < text.size() && is_break(text[offset])) n += text[offset++] == '\n';
  return n;
}

// Checks the shape only, ten characters with dashes at 4 and 7 and digits elsewhere; a month of 13
// passes.
bool is_date(std::string_view s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// A new list item's text that starts with a marker keeps the list tight.
bool starts_with_list_marker(std::string_view text) {
  const std::string_view t = trim_start(text);
  const std::size_t m = list_marker_length(t);
  return m > 0 && (m == t.size() || is_space_or_tab(t[m]));
}

std::string_view ending_of(std::string_view text) {
  // "\r\n" is tested first because such a text ends with "\n" too.
  if (text.ends_with("\r\n")) return "\r\n";
  if (text.ends_with("\n")) return "\n";
  return "";
}

}  // namespace

std::string_view line_ending_text(LineEnding ending) {
  return ending == LineEnding::CrLf ? "\r\n" : "\n";
}

NoteLines split_lines(std::string_view text) {
  std::size_t crlf = 0, lf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lf;
    crlf += i > 0 && text[i - 1] == '\r';
  }
  NoteLines out;
  // `lf` counts the "\n" of each "\r\n" as well, so one CRLF among two breaks gives 2 >= 2 and
  // CRLF wins. A text without breaks gets LF.
  out.ending = crlf > 0 && 2 * crlf >= lf ? LineEnding::CrLf : LineEnding::Lf;
  const std::string_view sep = line_ending_text(out.ending);
  std::string_view rest = text;
  if (rest.ends_with(sep)) {
    rest.remove_suffix(sep.size());
    out.final_newline = true;
  }
  // Runs at least once, so an empty text gives one empty line. With the final ending already cut
  // off, "a\n" gives just "a".
  for (;;) {
    const std::size_t at = rest.find(sep);
    out.lines.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + sep.size());
  }
  return out;
}

std::string apply_line_ending(std::string_view text, bool crlf) {
  if (!crlf) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The "\r" of an existing pair is skipped, as the "\n" after it writes its own; pairs are not
    // doubled. A lone "\r" is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return out;
}

std::optional<std::string> bump_updated_date(std::string& text, std::string_view today) {
  if (!is_date(today)) return std::nullopt;
  std::size_t pos;
  if (text.starts_with("---\n")) pos = 4;
  else if (text.starts_with("---\r\n")) pos = 5;
  else return std::nullopt;
  constexpr std::string_view key = "updated:";
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? text.size() : nl;
    const std::string_view line = trim_end(std::string_view(text).substr(pos, end - pos));
    // The closing fence ends the search, so an `updated:` line in the body below it stays
    // untouched.
    if (line == "---") return std::nullopt;
    if (line.starts_with(key)) {
      const std::string_view rest = line.substr(key.size());
      const std::string_view value = trim_quotes(trim(rest));
      if (!is_date(value) || value == today) return std::nullopt;
      // Copied before the replacement, because `value` points into `text`.
      std::string old(value);
      // The find steps over blanks and quotes, which stay: in `updated: "2024-01-05"` it is 2. Old
      // and new dates are both ten bytes, so the text keeps its length.
      text.replace(pos + key.size() + rest.find(value), old.size(), today);
      return old;
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return std::nullopt;
}

TextEdit insert_block(std::string_view text, std::size_t offset, std::string_view block, bool tight,
                      bool crlf) {
  offset = std::min(offset, text.size());
  const std::string_view nl = crlf ? "\r\n" : "\n";
  std::size_t before = 0;
  if (offset > 0) {
    const std::size_t want = tight ? 1 : 2;
    const std::size_t have = breaks_before(text, offset);
    // Adds only the missing breaks: after "a\n" a loose block gets one more, a tight one none.
    before = have < want ? want - have : 0;
  }
  std::size_t after;
  if (offset < text.size()) {
    const std::size_t have = breaks_after(text, offset);
    after = tight ? 1 : (have <= 1 ? 2 - have : 1);
  } else {
    // At the end of the text, the block gets a final break only if the text had one or was empty.
    after = text.empty() || text.ends_with('\n') ? 1 : 0;
  }
  TextEdit edit;
  std::string& out = edit.text;
  out.reserve(text.size() + block.size() + (before + after) * nl.size());
  out.append(text.substr(0, offset));
  for (std::size_t i = 0; i < before; ++i) out.append(nl);
  edit.caret = out.size();
  out.append(block);
  for (std::size_t i = 0; i < after; ++i) out.append(nl);
  out.append(text.substr(offset));
  return edit;
}

std::string splice_block(std::string_view text, std::size_t start, std::size_t end,
                         std::string_view first, std::string_view second) {
  // `end` is clamped first, so that start <= end <= size holds for the substr calls below.
  end = std::min(end, text.size());
  start = std::min(start, end);
  const std::string_view head = text.substr(0, start);
  std::string_view tail = text.substr(end);
  std::string out;
  if (!first.empty()) {
    out.reserve(head.size() + first.size() + second.size() + tail.size());
    out.append(head).append(first).append(second).append(tail);
    return out;
  }
  if (!trim_breaks_start(tail).empty()) {
    // A blank line already separates what comes before: drop one break after.
    if (start == 0 || head.ends_with("\n\n") || head.ends_with("\n\r\n")) {
      // Deleting "b\n" from "a\n\nb\n\nc" leaves the tail "\nc"; dropping its break gives "a\n\nc"
      // with a single blank line.
      if (tail.starts_with("\r\n")) tail.remove_prefix(2);
      else if (tail.starts_with('\n')) tail.remove_prefix(1);
    }
    out.append(head).append(tail);
    return out;
  }
  // The deleted block was the last one: the text keeps its own final ending.
  const std::string_view kept = trim_breaks_end(head);
  // Nothing but breaks remains, so the note becomes empty.
  if (kept.empty()) return out;
  out.append(kept).append(ending_of(text));
  return out;
}

TextEdit apply_block_edit(std::string_view source, const ActiveEdit& edit, std::string_view edited,
                          bool crlf) {
  std::string_view text = edited;
  if (!edit.whole_file) {
    text = trim_breaks_end(text);
    // A whole note keeps its leading blank lines, which its initial text has too.
    if (!edit.whole_note) text = trim_breaks_start(text);
  }
  if (text == edit.initial_text) return {std::string(source), edit.source_start};
  std::string converted = apply_line_ending(text, crlf);
  if (edit.whole_file) {
    if (source.empty() && !converted.empty() && !converted.ends_with('\n')) converted += '\n';
    return {std::move(converted), 0};
  }
  if (edit.origin == EditOrigin::ExistingBlock) {
    // An emptied block reaches splice_block as an empty `first`, which deletes the range and
    // leaves the trailer out.
    return {splice_block(source, edit.source_start, edit.source_end, converted, edit.trailer),
            edit.source_start};
  }
  // A new block left empty inserts nothing, not even blank lines.
  if (converted.empty()) return {std::string(source), edit.source_start};
  const bool tight = edit.origin == EditOrigin::NewListItem && starts_with_list_marker(converted);
  return insert_block(source, edit.source_start, converted, tight, crlf);
}

}  // namespace vesk
