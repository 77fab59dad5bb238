/*
 * Renders notes into buffers that no window shows and looks for Markdown markers left in the
 * rendered text outside code, and for blocks whose source range can't be cut out and put back
 * unchanged. check_vault finds the vault, check_vault_report walks its notes newest first and adds
 * up the results, and check_note handles one note with a tag table and buffer of its own. Lines
 * come from a copy of the rendered text while code spans come from the buffer's tags, so the
 * buffer must not change between the two.
 */
#include "app/diagnostics/check.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "app/gobj.hpp"
#include "app/edit/note_source.hpp"
#include "app/render/render.hpp"
#include "app/style/tag_runs.hpp"
#include "app/style/tag_colours.hpp"
#include "app/style/tags.hpp"
#include "core/notes.hpp"
#include "core/obsidian.hpp"
#include "core/text_file.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

struct CheckTags {
  GtkTextTag* code;
  GtkTextTag* codeblock;
  GtkTextTag* table;
  GtkTextTag* cellcode;
};

// Counts decoded characters, not bytes, so that the cut never splits a UTF-8 sequence.
std::string first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < s.size(); ++n) decode_utf8(s, i);
  return std::string(s.substr(0, i));
}

// Byte ranges of buffer line `line` (from 0) where "code", "codeblock" or
// "cellcode" is on, sorted and disjoint. One walk over the line's toggles of each
// tag, so that a line full of markers costs no more than its length.
std::vector<std::pair<int, int>> code_ranges(GtkTextBuffer* buffer, const CheckTags& t, int line) {
  std::vector<std::pair<int, int>> ranges;
  for (GtkTextTag* tag : {t.code, t.codeblock, t.cellcode}) {
    GtkTextIter it;
    if (!gtk_text_buffer_get_iter_at_line(buffer, &it, line)) continue;
    // The search below moves forward before it looks, so a tag that is already on at the line's
    // start would go unseen; it is recorded here as a range from byte 0.
    int from = gtk_text_iter_has_tag(&it, tag) ? 0 : -1;
    while (gtk_text_iter_forward_to_tag_toggle(&it, tag) && gtk_text_iter_get_line(&it) == line) {
      const int at = gtk_text_iter_get_line_index(&it);
      if (gtk_text_iter_starts_tag(&it, tag)) {
        from = at;
      } else if (from >= 0) {
        ranges.emplace_back(from, at);
        from = -1;
      }
    }
    if (from >= 0) ranges.emplace_back(from, std::numeric_limits<int>::max());
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& r : ranges) {
    // Ranges that overlap or touch become one, which in_ranges relies on: {2,5}, {4,9} and {9,12}
    // give {2,12}.
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// Only the last range that starts at or before the byte can hold it. With {2,5} and {8,12}, byte 4
// is in the first range, while byte 5 is outside because ends are exclusive.
bool in_ranges(const std::vector<std::pair<int, int>>& ranges, std::size_t at) {
  const int byte = static_cast<int>(at);
  auto after = std::upper_bound(ranges.begin(), ranges.end(), byte,
                                [](int b, const std::pair<int, int>& r) { return b < r.first; });
  return after != ranges.begin() && byte < std::prev(after)->second;
}

// The marker of rendered line `n` (from 1), or empty when the line is clean.
std::string_view line_marker(GtkTextBuffer* buffer, const CheckTags& t, std::string_view line, int n) {
  // A leading "# " can be plain content in a table or a code block, so the tags at the line's
  // first character decide whether it is reported.
  if (line.starts_with("# ") || line.starts_with("## ")) {
    GtkTextIter start;
    if (!gtk_text_buffer_get_iter_at_line(buffer, &start, n - 1)) gtk_text_buffer_get_start_iter(buffer, &start);
    if (!gtk_text_iter_has_tag(&start, t.table) && !gtk_text_iter_has_tag(&start, t.codeblock)) return "#";
  }
  std::optional<std::vector<std::pair<int, int>>> code;  // found at the line's first marker
  // Patterns are tried in list order, not by position: a line with "==" early and "[[" later
  // reports "[[". Stepping by one byte also finds overlapping matches, such as the second "**" in
  // "***".
  for (std::string_view pattern : CHECK_MARKERS) {
    for (std::size_t at = line.find(pattern); at != std::string_view::npos; at = line.find(pattern, at + 1)) {
      if (!code) code = code_ranges(buffer, t, n - 1);
      if (!in_ranges(*code, at)) return pattern;
    }
  }
  return {};
}

// The first maximal run of letters and numbers of `text`.
std::string first_word(std::string_view text) {
  // Stays empty when the text has no letter or number; maps_back then finds the empty word in any
  // slice, so such a block is judged by its range alone.
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(text, i);
    if (g_unichar_isalnum(c)) {
      word.append(text.substr(start, i - start));
    } else if (!word.empty()) {
      break;
    }
  }
  return word;
}

std::string buffer_slice(GtkTextBuffer* buffer, int start, int end) {
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, start);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, end);
  std::string out = take_chars(gtk_text_buffer_get_text(buffer, &a, &b, TRUE));
  return out;
}

// UTF-8 continuation bytes have the form 10xxxxxx, and an offset on one would cut a character in
// half. The end of the text is tested first because there is no byte to read there.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Whether the block's source range holds the text it shows and can be put back unchanged.
bool maps_back(std::string_view note, const Block& block, std::string_view word) {
  // Has to come first: the boundary tests and substr below index the note with these offsets.
  if (block.source_end < block.source_start || block.source_end > note.size()) return false;
  const std::size_t start = block.source_start, end = block.source_end;
  if (!on_boundary(note, start) || !on_boundary(note, end)) return false;
  const std::string_view slice = note.substr(start, end - start);
  std::string_view body = slice;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  if (trim(body).empty()) return false;
  // The block goes back as its body plus the line breaks taken off above, for "abc\n\n" as "abc"
  // and "\n\n", and the result must equal the whole note.
  if (splice_block(note, start, end, body, slice.substr(body.size())) != note) return false;
  return to_lower(slice).find(word) != std::string::npos;
}

}  // namespace

NoteCheck check_note(std::string_view text, const Theme& theme) {
  NoteCheck out;
  const auto table = Ref<GtkTextTagTable>::adopt(gtk_text_tag_table_new());
  const auto tags = build_tag_set(table.get());
  apply_theme_to_tags(*tags, theme);
  GtkTextBuffer* buffer = gtk_text_buffer_new(table.get());

  const gint64 before = g_get_monotonic_time();
  const RenderedDoc doc = render_markdown(buffer, *tags, text);
  out.render_ms = static_cast<double>(g_get_monotonic_time() - before) / 1000.0;

  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  // Hidden characters are included (TRUE) because marker positions in this text are compared with
  // iterator line indexes, which count hidden bytes too.
  const std::string rendered = take_chars(gtk_text_buffer_get_text(buffer, &a, &b, TRUE));
  const CheckTags t{lookup_tag(*tags, "code"), lookup_tag(*tags, "codeblock"), lookup_tag(*tags, "table"),
                    lookup_tag(*tags, "cellcode")};

  int n = 1;
  for (std::size_t pos = 0;; ++n) {
    const std::size_t lf = rendered.find('\n', pos);
    const std::string_view line =
        std::string_view(rendered).substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    const std::string_view marker = line_marker(buffer, t, line, n);
    if (!marker.empty())
      out.reports.push_back("    line " + std::to_string(n) + ": " + std::string(marker) + "  " +
                            first_chars(line, 70));
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }

  const int chars = gtk_text_buffer_get_char_count(buffer);
  for (const Block& block : doc.blocks) {
    ++out.blocks;
    // Takes in one character past buffer_end, but no more than the buffer holds. The std::max on
    // the next line keeps an end that lies before the start from reversing the slice.
    const int end = std::min(block.buffer_end + 1, chars);
    const std::string word = first_word(to_lower(buffer_slice(buffer, block.buffer_start, std::max(end, block.buffer_start))));
    if (maps_back(text, block, word)) continue;
    ++out.bad_blocks;
    out.reports.push_back("    block at bytes " + std::to_string(block.source_start) + ".." +
                          std::to_string(block.source_end) + " doesn't map back to its source");
  }

  release_buffer(buffer);
  return out;
}

std::string check_vault_report(const std::filesystem::path& vault) {
  const Theme theme = load_theme();
  std::vector<NoteEntry> notes;
  scan_notes(vault, vault, notes);
  sort_newest_first(notes);

  std::string out;
  std::uint32_t with_reports = 0, blocks = 0, bad = 0;
  double total_ms = 0;
  for (const NoteEntry& note : notes) {
    const auto text = read_utf8_file(note.path);
    // An unreadable note is passed over, yet it still counts in the number of notes below, which
    // comes from notes.size().
    if (!text) continue;
    const NoteCheck c = check_note(*text, theme);
    total_ms += c.render_ms;
    blocks += c.blocks;
    bad += c.bad_blocks;
    if (c.reports.empty()) continue;
    ++with_reports;
    out += note.name + "\n";
    for (std::size_t i = 0; i < c.reports.size(); ++i) out += (i ? "\n" : "") + c.reports[i];
    out += "\n";
  }
  char ms[64];
  std::snprintf(ms, sizeof ms, "%.1f", total_ms);
  out += "\n" + std::to_string(notes.size()) + " notes, " + std::to_string(with_reports) +
         " with leftover syntax, render total " + ms + " ms\n" + std::to_string(blocks) + " blocks, " +
         std::to_string(bad) + " that don't round-trip\n";
  return out;
}

CheckReply check_vault() {
  const auto vault = vault_path();
  if (!vault) return {0, "no vault\n"};
  return {0, check_vault_report(*vault)};
}

}  // namespace vesk
