// Tables: cells are collected as text with style and link spans, measured
// with Pango, fitted into the reading column and inserted as tab-separated
// lines placed by one cached tab-stop tag per layout.
#include <pango/pangocairo.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <tuple>

#include "app/gobj.hpp"
#include "app/render/render_state.hpp"
#include "core/unicode.hpp"

namespace vesk {
namespace {

// Collects a table's cells while its events arrive and lays the whole table out when it ends. The
// table_* functions append to the open cell, table_cell_end trims it and shifts its spans, links
// and sources to match, and table_row_end files the row, so these two must run in that order
// before render_table_end. That function then measures the columns, narrows them if the table is
// too wide, cuts the cells into pieces and inserts the lines. The recorded place of each piece
// finally turns cell positions into buffer offsets for anchors, tags and links. Spans and links
// count characters, while source runs count bytes.
constexpr const char* TABLE_FONT = "iA Writer Quattro S,IBM Plex Sans,sans-serif";

size_t char_length(std::string_view s) {
  return static_cast<size_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

bool is_space_char(char32_t c) { return is_white_space(c); }

ColumnAlign column_align(md::Alignment a) {
  switch (a) {
    case md::Alignment::Left: return ColumnAlign::Left;
    case md::Alignment::Center: return ColumnAlign::Center;
    case md::Alignment::Right: return ColumnAlign::Right;
    default: return ColumnAlign::None;
  }
}

// Byte offset of character `chars` of `text` (its end when past it).
size_t byte_offset(std::string_view text, size_t chars) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (size_t i = 0; i < chars && p < end; ++i) p = g_utf8_next_char(p);
  // The minimum matters when the text ends in a cut-off character, where the last step could pass
  // the end. For "añb" and 2 characters the result is 3, as "ñ" takes two bytes.
  return static_cast<size_t>(std::min(p, end) - text.data());
}

// One piece of a cell on one visual line: characters [start, start + length) of its text.
struct Piece {
  size_t start = 0;
  std::string text;
};

// Borrows the layout and font of render_table_end, which frees the font once the last cell is cut
// into pieces.
struct Measure {
  PangoLayout* layout;
  PangoFontDescription* font;
  double font_px;
};

}  // namespace

std::span<const TableSpan> cell_spans_of(const std::vector<TableSpan>& spans, size_t row, size_t column) {
  // Cells end in reading order, so each one's spans stand together, in order.
  const auto [first, last] = std::equal_range(spans.begin(), spans.end(), TableSpan{0, 0, row, column, 0},
                                              [](const TableSpan& a, const TableSpan& b) {
                                                // Only row and column are compared, so the zero
                                                // offsets and kind of the searched value play no
                                                // part. The search needs spans sorted by cell, which
                                                // holds because table_cell_end appends them cell by
                                                // cell.
                                                return std::tie(a.row, a.column) < std::tie(b.row, b.column);
                                              });
  return {first, last};
}

void layout_table_cell(std::span<const TableSpan> spans, PangoLayout* layout, const PangoFontDescription* base,
                       size_t row, size_t column, double font_px, std::string_view text) {
  // Works on a copy, so that the header's bold does not stay in the font shared by all cells. The
  // layout takes its own copy, and this one can be freed at once.
  PangoFontDescription* font = pango_font_description_copy(base);
  if (row == 0) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  const auto add = [&](const TableSpan& s, PangoAttribute* a) {
    // Pango wants byte indices and the spans count characters: in "é b" the span 2 to 3 becomes
    // bytes 3 to 4.
    a->start_index = static_cast<guint>(byte_offset(text, s.start));
    a->end_index = static_cast<guint>(byte_offset(text, s.end));
    pango_attr_list_insert(attrs, a);
  };
  for (const TableSpan& s : spans) {
    if (s.row != row || s.column != column) continue;
    // Strikethrough, kind 2, has no attribute here because it does not change the width of the
    // text.
    if (s.kind == 0) add(s, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    if (s.kind == 1) add(s, pango_attr_style_new(PANGO_STYLE_ITALIC));
  }
  // Code as the "cellcode" tag draws it, over the emphasis around it: added
  // last, it wins also where an emphasis starts with it.
  for (const TableSpan& s : spans) {
    if (s.row != row || s.column != column || s.kind != 3) continue;
    add(s, pango_attr_family_new("monospace"));
    // The size is absolute, in Pango units: at a font size of 16 pixels, code is measured at
    // 12.48.
    add(s, pango_attr_size_new_absolute(static_cast<int>(font_px * 0.78 * PANGO_SCALE)));
    add(s, pango_attr_style_new(PANGO_STYLE_NORMAL));
  }
  // Also replaces the attributes of the cell measured before. The layout holds its own reference,
  // hence the unref.
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
}

namespace {

int32_t pixel_width(PangoLayout* layout) {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return w;
}

Ref<PangoContext> measuring_context(const TagSet& tags) {
  if (tags.pango_context) return tags.pango_context;
  if (gdk_display_get_default()) {
    // A new widget's reference is floating, so it is sunk to own the label; the context is
    // retained before the label goes.
    GtkWidget* label = g_object_ref_sink(gtk_label_new(nullptr));
    Ref<PangoContext> ctx = Ref<PangoContext>::retain(gtk_widget_get_pango_context(label));
    g_object_unref(label);
    return ctx;
  }
  // No display (the vault check in a terminal, tests): the default font map still measures.
  return Ref<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
}

std::vector<Piece> cell_pieces(const TableState& t, const Measure& m, size_t row, size_t column,
                               const std::string& text, int32_t width, bool shrunk) {
  std::vector<Piece> pieces;
  // A column at its natural width needs no wrapping, so the text is split only at its own line
  // breaks.
  if (!shrunk) {
    size_t pos = 0, chars = 0;
    while (true) {
      size_t nl = text.find('\n', pos);
      size_t end = nl == std::string::npos ? text.size() : nl;
      std::string part = text.substr(pos, end - pos);
      size_t n = char_length(part);
      pieces.push_back(Piece{chars, std::move(part)});
      if (nl == std::string::npos) break;
      // The extra one is the line break itself: "ab\ncd" gives pieces starting at 0 and 3. An
      // empty text still gives one empty piece.
      chars += n + 1;
      pos = nl + 1;
    }
    return pieces;
  }
  // The layout still holds whichever cell was measured last, so this cell is set up again before
  // wrapping.
  layout_table_cell(cell_spans_of(t.table_spans, row, column), m.layout, m.font, row, column, m.font_px, text);
  pango_layout_set_wrap(m.layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(m.layout, width * PANGO_SCALE);
  for (GSList* l = pango_layout_get_lines_readonly(m.layout); l; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    std::string_view part(text.data() + line->start_index, static_cast<size_t>(line->length));
    // Only the end of the piece is trimmed and its start stays exact, so render_table_end can look
    // up what was dropped between two pieces.
    while (!part.empty() && std::string_view("\t\n\r ").find(part.back()) != std::string_view::npos) {
      part.remove_suffix(1);
    }
    // Pango's line index is in bytes and is turned into characters here. The text is copied
    // because the lines belong to the layout, which the next cell overwrites.
    pieces.push_back(Piece{char_length(std::string_view(text.data(), static_cast<size_t>(line->start_index))),
                           std::string(part)});
  }
  if (pieces.empty()) pieces.push_back(Piece{});
  // Back to no width limit, or the next cell set in this layout would wrap too.
  pango_layout_set_width(m.layout, -1);
  return pieces;
}

GtkTextTag* table_tag_for(TagSet& tags, const std::vector<TabStop>& stops, int32_t width, int32_t natural,
                          bool quoted, int32_t item_indent) {
  std::string key = table_layout_key(stops, width);
  // A quote and an item's indent change the left margin, so tables with equal columns but
  // different surroundings must not share a tag.
  if (quoted) key += "|quote";
  if (item_indent > 0) key += "|in" + std::to_string(item_indent);
  for (TableTag& t : tags.table_tags) {
    if (t.layout_key == key) {
      // A tag found again is marked as used, like a new one.
      t.used = true;
      return t.text_tag.get();
    }
  }
  // TRUE makes the tab positions pixels rather than Pango units.
  PangoTabArray* tabs = pango_tab_array_new(static_cast<int>(stops.size()), TRUE);
  for (size_t i = 0; i < stops.size(); ++i) {
    // Columns without an alignment are set like left-aligned ones.
    PangoTabAlign align = PANGO_TAB_LEFT;
    if (stops[i].align == ColumnAlign::Right) align = PANGO_TAB_RIGHT;
    if (stops[i].align == ColumnAlign::Center) align = PANGO_TAB_CENTER;
    pango_tab_array_set_tab(tabs, static_cast<int>(i), align, stops[i].position);
  }
  // Inside a quote, a callout or a list item a table starts at its text,
  // clear of the callout's bar and the item's bullet (the window's layout
  // keeps the same rule).
  const int32_t margin = table_left_margin(width, tags.view_width, tags.side_margin, quoted, item_indent);
  auto* tag = static_cast<GtkTextTag*>(g_object_new(GTK_TYPE_TEXT_TAG, "wrap-mode", GTK_WRAP_NONE,
                                                    "tabs", tabs, "left-margin", margin, nullptr));
  // The tag keeps its own copy of the tabs. The tag table takes its own reference to the tag, and
  // the one from g_object_new passes to table_tags.
  pango_tab_array_free(tabs);
  gtk_text_tag_table_add(tags.tag_table.get(), tag);
  tags.table_tags.push_back(
      TableTag{std::move(key), Ref<GtkTextTag>::adopt(tag), width, natural, true, quoted, item_indent});
  return tag;
}

struct Placed {
  size_t line = 0;    // visual line
  size_t column = 0;  // character position in that line
};

}  // namespace

void render_table_start(RenderState& st, const md::Event& e) {
  open_block(st, e.range.start);
  TableState t;
  for (md::Alignment a : e.alignments) t.alignments.push_back(column_align(a));
  // Nothing is inserted until render_table_end, since the width of a column depends on every row.
  st.table_state = std::move(t);
}

bool table_text(RenderState& st, const md::Event& e) {
  if (!st.table_state) return false;
  TableState& t = *st.table_state;
  if (t.hidden_depth == 0) {
    // Recorded before the text is appended, while the size of cell_text is still the position of
    // the new bytes. Inside hidden alternative text the event is dropped, yet true is returned so
    // that it is not rendered elsewhere.
    t.cell_sources.add(t.cell_text.size(), e.range.start, e.text.size(), verbatim_text(e));
    t.cell_text.append(e.text);
  }
  return true;
}

bool table_code(RenderState& st, const md::Event& e) {
  if (!st.table_state) return false;
  TableState& t = *st.table_state;
  if (t.hidden_depth > 0) return true;
  size_t start = char_length(t.cell_text);
  const uint64_t content = code_span_content(st.source, e);
  // The content counts as verbatim only when the source at that place holds the same bytes as the
  // text.
  t.cell_sources.add(t.cell_text.size(), content, e.text.size(), st.source.substr(content, e.text.size()) == e.text);
  t.cell_text.append(e.text);
  t.cell_spans.emplace_back(start, char_length(t.cell_text), 3);
  return true;
}

bool table_inline_html(RenderState& st, const md::Event& e) {
  if (!st.table_state) return false;
  std::string html = std::string(trim(e.text));
  // Lower case lets "<BR>" match as well. The three spellings below are compared exactly, after
  // trimming.
  for (char& c : html) c = static_cast<char>(g_ascii_tolower(c));
  if (html == "<br>" || html == "<br/>" || html == "<br />") {
    // The break becomes part of the cell's text, where shown_cell_chars trims around it and
    // cell_pieces splits at it.
    st.table_state->cell_text.push_back('\n');
  } else if (st.table_state->hidden_depth == 0) {
    // Other HTML shows as written, like outside tables.
    TableState& t = *st.table_state;
    t.cell_sources.add(t.cell_text.size(), e.range.start, e.text.size(), verbatim_text(e));
    t.cell_text.append(e.text);
  }
  return true;
}

bool table_footnote_reference(RenderState& st, const md::Event& e) {
  if (!st.table_state) return false;
  TableState& t = *st.table_state;
  // A run of length 0 that is not verbatim: the label drawn is not the source text, so only its
  // start is tied to the source.
  t.cell_sources.add(t.cell_text.size(), e.range.start, 0, false);
  t.cell_text += concat({"[", e.text, "]"});
  return true;
}

bool table_style(RenderState& st, int kind, bool start) {
  if (!st.table_state) return false;
  TableState& t = *st.table_state;
  size_t now = char_length(t.cell_text);
  if (start) {
    t.open_spans.emplace_back(kind, now);
    return true;
  }
  // Searches from the innermost span outwards, so nested spans of one kind close in the right
  // order. An end without a start changes nothing.
  for (auto it = t.open_spans.rbegin(); it != t.open_spans.rend(); ++it) {
    if (it->first == kind) {
      t.cell_spans.emplace_back(it->second, now, kind);
      // base() of a reverse iterator points one element further on, so next(it).base() is the
      // element `it` refers to.
      t.open_spans.erase(std::next(it).base());
      break;
    }
  }
  return true;
}

bool table_link(RenderState& st, const md::Event& e, bool start) {
  if (!st.table_state) return false;
  TableState& t = *st.table_state;
  if (start) {
    t.open_links.emplace_back(char_length(t.cell_text), link_target_of(e));
  } else if (!t.open_links.empty()) {
    auto [from, target] = std::move(t.open_links.back());
    t.open_links.pop_back();
    t.cell_links.emplace_back(from, char_length(t.cell_text), std::move(target));
  }
  return true;
}

// Inside a cell an embedded note shows like a link after its arrow; media
// shows its destination and hides the alternative text.
bool table_image(RenderState& st, const md::Event& e, bool start) {
  if (!st.table_state) return false;
  TableState& t = *st.table_state;
  if (start) {
    LinkTarget target = link_target_of(e);
    if (is_media(target)) {
      // Only the outermost media image writes its destination; one nested in its alternative text
      // just raises the count.
      if (t.hidden_depth == 0) t.cell_text += concat({"\u25a3 ", e.dest});
      ++t.hidden_depth;
      t.open_links.emplace_back(SIZE_MAX, LinkTarget{});  // placeholder, dropped at the end
    } else {
      t.cell_text += "\u21b3 ";
      // The link starts after the arrow, which stays outside it.
      t.open_links.emplace_back(char_length(t.cell_text), std::move(target));
    }
    return true;
  }
  if (!t.open_links.empty()) {
    auto [from, target] = std::move(t.open_links.back());
    t.open_links.pop_back();
    // SIZE_MAX can be no real position, so it marks the entry as a media image's: the text shows
    // again once the count is back at 0, and no link is made.
    if (from == SIZE_MAX) {
      if (t.hidden_depth > 0) --t.hidden_depth;
    } else {
      t.cell_links.emplace_back(from, char_length(t.cell_text), std::move(target));
    }
  }
  return true;
}

namespace {

// Which characters of a cell's gathered text are shown: white space at the
// ends of the cell and at the ends of each of its lines ('<br>' breaks them)
// is left out.
std::vector<bool> shown_cell_chars(const std::vector<char32_t>& chars) {
  const size_t n = chars.size();
  // For " a \n b " only the characters "a", "\n" and "b" keep their flag. A cell of white space
  // alone loses all of them in the first loop.
  std::vector<bool> shown(n, true);
  size_t first = 0, last = n;
  while (first < n && is_space_char(chars[first])) shown[first++] = false;
  while (last > first && is_space_char(chars[last - 1])) shown[--last] = false;
  // The line break is not blank here, so trimming stops at it and two breaks in a row keep the
  // empty line between them.
  const auto blank = [&](size_t i) { return chars[i] != '\n' && is_space_char(chars[i]); };
  for (size_t i = first; i < last; ++i) {
    if (chars[i] != '\n') continue;
    for (size_t j = i; j > first && blank(j - 1); --j) shown[j - 1] = false;
    for (size_t j = i + 1; j < last && blank(j); ++j) shown[j] = false;
  }
  return shown;
}

}  // namespace

void table_cell_end(TableState& t) {
  const std::string cell = std::move(t.cell_text);
  t.cell_text.clear();
  std::vector<char32_t> chars;
  std::vector<size_t> starts;  // each character's first byte
  for (size_t i = 0; i < cell.size();) {
    starts.push_back(i);
    chars.push_back(decode_utf8(cell, i));
  }
  // One entry more than there are characters, so that the last one too ends at starts[k + 1].
  starts.push_back(cell.size());
  const std::vector<bool> shown = shown_cell_chars(chars);
  // The text shown, and for each character the number shown before it.
  std::string text;
  // Translates positions in the gathered text to the trimmed one. For " a " it holds 0, 0, 1, 1,
  // so a span from 0 to 3 becomes 0 to 1.
  std::vector<size_t> before(chars.size() + 1, 0);
  std::vector<bool> shown_bytes(cell.size(), false);
  for (size_t k = 0; k < chars.size(); ++k) {
    before[k + 1] = before[k] + (shown[k] ? 1 : 0);
    if (!shown[k]) continue;
    text.append(cell, starts[k], starts[k + 1] - starts[k]);
    std::fill(shown_bytes.begin() + static_cast<std::ptrdiff_t>(starts[k]),
              shown_bytes.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]), true);
  }
  // Source runs count bytes, so they are filtered with the byte flags, and by the same choice as
  // the text.
  t.current_sources.push_back(t.cell_sources.keeping(shown_bytes));
  t.cell_sources = SourceRuns{};
  // The counts of finished rows and cells are the indices of this cell, so the text may be added
  // to current_row only at the end.
  size_t row = t.rows.size(), column = t.current_row.size();
  auto at = [&](size_t v) { return before[std::min(v, chars.size())]; };
  for (auto& [s, e, kind] : t.cell_spans) {
    size_t a = at(s), b = at(e);
    // A span that covered only trimmed white space is now empty and is dropped.
    if (a < b) t.table_spans.push_back(TableSpan{a, b, row, column, kind});
  }
  for (auto& [s, e, target] : t.cell_links) {
    size_t a = at(s), b = at(e);
    if (a < b) t.table_links.push_back(TableLink{a, b, row, column, std::move(target)});
  }
  t.cell_spans.clear();
  t.cell_links.clear();
  // Whatever was left open ends with the cell and cannot run on into the next one.
  t.open_spans.clear();
  t.open_links.clear();
  t.hidden_depth = 0;
  t.current_row.push_back(std::move(text));
}

void table_row_end(TableState& t) {
  t.rows.push_back(std::move(t.current_row));
  t.current_row.clear();
  t.row_sources.push_back(std::move(t.current_sources));
  t.current_sources.clear();
}

void render_table_end(RenderState& st, const md::Event& e) {
  if (!st.table_state) {
    close_block(st, e.range.end);
    return;
  }
  TableState t = std::move(*st.table_state);
  // With the state gone, the table_* functions return false again and later text is rendered
  // normally.
  st.table_state.reset();
  TagSet& tags = st.tag_set;

  Ref<PangoContext> ctx = measuring_context(tags);
  PangoFontDescription* font = pango_font_description_from_string(TABLE_FONT);
  pango_font_description_set_absolute_size(font, tags.font_px * 0.88 * PANGO_SCALE);
  Ref<PangoLayout> layout = Ref<PangoLayout>::adopt(pango_layout_new(ctx.get()));
  Measure m{layout.get(), font, tags.font_px};

  // Inside a quote, a callout or a list item the table fits the room of what holds it.
  const std::optional<int32_t> in_item = item_block_indent(st);
  // In an item's later blocks only quotes that move them count; elsewhere any open quote does.
  const bool quoted = in_item ? quoted_item_blocks(st) : !st.quotes.empty();
  const int32_t limit = table_width_limit(tags.view_width, tags.side_margin, quoted, in_item.value_or(0));
  size_t n = 0;
  // The longest row sets the number of columns; shorter rows are filled with empty cells below.
  for (const auto& row : t.rows) n = std::max(n, row.size());
  // A cell's width depends on the layout's wrapping (`how`), the header's
  // bold, its styled spans and its text, and on nothing else in one render.
  auto cell_width = [&](char how, size_t r, size_t c) {
    const std::span<const TableSpan> spans = cell_spans_of(t.table_spans, r, c);
    std::string key{how, r == 0 ? 'h' : 'b'};
    for (const TableSpan& s : spans)
      key += std::to_string(s.kind) + ',' + std::to_string(s.start) + ',' + std::to_string(s.end) + ';';
    // The zero byte separates the span list from the text, so that digits beginning a cell cannot
    // read as part of a span.
    key.append(1, '\0').append(t.rows[r][c]);
    // The cache belongs to the whole render, so equal cells in later tables are found too. The
    // caller must have set the layout's wrapping to fit `how`, because the key only names it.
    auto [it, fresh] = st.cell_widths.try_emplace(std::move(key), 0);
    if (fresh) {
      layout_table_cell(spans, layout.get(), font, r, c, tags.font_px, t.rows[r][c]);
      it->second = pixel_width(layout.get());
    }
    return it->second;
  };
  std::vector<int32_t> nat(n, 0);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  // No width is set on the layout yet, so this is each cell's width without wrapping.
  for (size_t r = 0; r < t.rows.size(); ++r)
    for (size_t c = 0; c < t.rows[r].size(); ++c) nat[c] = std::max(nat[c], cell_width('n', r, c));
  const int32_t gaps = table_gaps(n);
  const int32_t natural_width = static_cast<int32_t>(std::accumulate(nat.begin(), nat.end(), 0)) + gaps;
  std::vector<int32_t> widths = nat;
  if (!table_fits(nat, limit)) {
    std::vector<int32_t> min(n, 0);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
    // A width of one pixel forces a break at every chance between words, so a cell measures as
    // wide as its longest unbreakable part. Both settings are put back before cells are cut into
    // pieces.
    pango_layout_set_width(layout.get(), PANGO_SCALE);
    for (size_t r = 0; r < t.rows.size(); ++r)
      for (size_t c = 0; c < t.rows[r].size(); ++c) min[c] = std::max(min[c], cell_width('m', r, c));
    pango_layout_set_width(layout.get(), -1);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    widths = divide_table_widths(nat, min, limit);
  }
  const int32_t width = static_cast<int32_t>(std::accumulate(widths.begin(), widths.end(), 0)) + gaps;

  // Visual lines, and where each cell's pieces stand in them.
  const bool lead_tab = !t.alignments.empty() &&
                        (t.alignments[0] == ColumnAlign::Center || t.alignments[0] == ColumnAlign::Right);
  // These four run in parallel, one entry for each visual line.
  std::vector<std::string> lines;
  std::vector<size_t> line_row;
  std::vector<bool> row_first, row_last;
  // For each row and column, its pieces with their visual line and column.
  std::vector<std::vector<std::vector<std::pair<Piece, Placed>>>> placed(t.rows.size());
  for (size_t r = 0; r < t.rows.size(); ++r) {
    std::vector<std::vector<Piece>> cells(n);
    size_t height = 0;
    for (size_t c = 0; c < n; ++c) {
      static const std::string empty;
      const std::string& text = c < t.rows[r].size() ? t.rows[r][c] : empty;
      // A column that kept its natural width is not wrapped, even when others were narrowed.
      cells[c] = cell_pieces(t, m, r, c, text, widths[c], widths[c] < nat[c]);
      height = std::max(height, cells[c].size());
    }
    placed[r].resize(n);
    for (size_t k = 0; k < height; ++k) {
      std::string line;
      size_t chars = 0;
      for (size_t c = 0; c < n; ++c) {
        // A column that does not start at the margin is reached by a tab. With a leading tab the
        // cells "a" and "b" make "\ta\tb", with "a" at character 1 and "b" at 3. The tab is
        // written also where a cell has no more pieces, so the columns after it keep their stops.
        if (c > 0 || lead_tab) {
          line.push_back('\t');
          ++chars;
        }
        if (k < cells[c].size()) {
          // lines.size() is the index of the line being built, which is appended only after its
          // last column.
          placed[r][c].emplace_back(cells[c][k], Placed{lines.size(), chars});
          line += cells[c][k].text;
          chars += char_length(cells[c][k].text);
        }
      }
      lines.push_back(std::move(line));
      line_row.push_back(r);
      row_first.push_back(k == 0);
      row_last.push_back(k + 1 == height);
    }
  }
  pango_font_description_free(font);

  const int32_t start = st.cursor;
  std::vector<int32_t> line_offsets;
  std::vector<uint32_t> row_offsets;
  for (size_t i = 0; i < lines.size(); ++i) {
    line_offsets.push_back(st.cursor);
    if (row_first[i]) row_offsets.push_back(static_cast<uint32_t>(st.cursor));
    // An empty line gets a zero-width space, so that the tags have a character to cover.
    std::string_view text = lines[i].empty() ? std::string_view("\u200b") : std::string_view(lines[i]);
    bool th = line_row[i] == 0, top = row_first[i] && line_row[i] > 0, end = row_last[i];
    std::vector<std::string_view> extra{"table"};
    if (th) extra.push_back("th");
    if (top) extra.push_back("row_top");
    if (end) extra.push_back("row_end");
    // insert_styled takes an initializer list, which cannot be made from a vector at run time,
    // hence one call for each count.
    switch (extra.size()) {
      case 1: insert_styled(st, text, {extra[0]}); break;
      case 2: insert_styled(st, text, {extra[0], extra[1]}); break;
      case 3: insert_styled(st, text, {extra[0], extra[1], extra[2]}); break;
      default: insert_styled(st, text, {extra[0], extra[1], extra[2], extra[3]}); break;
    }
    insert_styled(st, "\n", {});
  }

  // Each piece of a cell starts at its own source byte: the line's tabs, a
  // wrapped cell's breaks and the row's pipes lie between them.
  std::vector<SourceAnchor> piece_anchors;
  for (size_t r = 0; r < placed.size(); ++r) {
    for (size_t c = 0; c < placed[r].size(); ++c) {
      // Cells added to fill a short row have no source.
      if (r >= t.row_sources.size() || c >= t.row_sources[r].size()) continue;
      const std::string& text = t.rows[r][c];
      for (const auto& [piece, where] : placed[r][c]) {
        if (piece.text.empty()) continue;
        if (const auto source = t.row_sources[r][c].source_of(byte_offset(text, piece.start)))
          piece_anchors.push_back(
              SourceAnchor{line_offsets[where.line] + static_cast<int32_t>(where.column), *source});
      }
    }
  }
  // Pieces were gathered cell by cell, so the second line of a wrapped cell comes before the first
  // line of its right neighbour. anchor_source_at needs increasing offsets.
  std::sort(piece_anchors.begin(), piece_anchors.end(),
            [](const SourceAnchor& a, const SourceAnchor& b) { return a.buffer_offset < b.buffer_offset; });
  for (const SourceAnchor& a : piece_anchors) anchor_source_at(st, a.buffer_offset, a.source_offset);

  // A cell the layout wrapped reads on in the row's next line: the tab or
  // line break after each wrapped piece says whether it broke at a space or
  // inside a word (find joins the pieces by it). A <br> breaks the text itself.
  for (size_t r = 0; r < placed.size(); ++r) {
    for (size_t c = 0; c < placed[r].size() && c < t.rows[r].size(); ++c) {
      const std::string& text = t.rows[r][c];
      const auto& pieces = placed[r][c];
      for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        const auto& [piece, where] = pieces[k];
        const size_t length = char_length(piece.text);
        // `between` is what wrapping dropped. "long words" cut into "long" and "words" leaves the
        // space from 4 to 5; a cut inside a word leaves nothing.
        const size_t from = byte_offset(text, piece.start + length);
        const std::string_view between =
            std::string_view(text).substr(from, byte_offset(text, pieces[k + 1].first.start) - from);
        if (length == 0 || between.find('\n') != std::string_view::npos) continue;
        // The character after the piece always exists: a tab, or the break that ends every line.
        const int32_t after = line_offsets[where.line] + static_cast<int32_t>(where.column + length);
        apply_tag(st, between.empty() ? "word_break" : "space_break", after, after + 1);
      }
    }
  }

  std::vector<TabStop> stops = table_tab_stops(widths, t.alignments);
  apply_tag(st, table_tag_for(tags, stops, width, natural_width, quoted, in_item.value_or(0)), start, st.cursor);

  // Spans and links land on every piece they overlap.
  auto place = [&](size_t row, size_t column, size_t s, size_t e2, auto&& apply) {
    if (row >= placed.size() || column >= placed[row].size()) return;
    for (const auto& [piece, where] : placed[row][column]) {
      size_t len = char_length(piece.text);
      // Overlap of the span and the piece, in characters of the cell. A span 3 to 8 on a piece
      // that starts at 5 with length 6 covers 5 to 8, the first three characters of the piece.
      size_t a = std::max(s, piece.start), b = std::min(e2, piece.start + len);
      if (a >= b) continue;
      int32_t base = line_offsets[where.line] + static_cast<int32_t>(where.column);
      apply(base + static_cast<int32_t>(a - piece.start), base + static_cast<int32_t>(b - piece.start));
    }
  };
  static constexpr std::string_view span_tags[] = {"strong", "em", "strike", "cellcode"};
  for (const TableSpan& s : t.table_spans) {
    place(s.row, s.column, s.start, s.end,
          [&](int32_t a, int32_t b) { apply_tag(st, span_tags[s.kind], a, b); });
  }
  for (TableLink& l : t.table_links) {
    place(l.row, l.column, l.start, l.end, [&](int32_t a, int32_t b) {
      apply_tag(st, l.target.note() ? "wikilink" : "link", a, b);
      // A link wrapped over several pieces gets one entry for each, so the target is copied and
      // not moved.
      st.doc.links.push_back(Link{l.target, a, b});
    });
  }

  DecorationKind kind{DecorationKind::Table{static_cast<uint32_t>(std::max(width, 0))}};
  st.doc.decorations.push_back(
      Decoration{std::move(row_offsets), std::move(kind), start, std::max(start, st.cursor - 1)});
  // Without lines, the last line would be text from before the table.
  if (!lines.empty()) tag_last_line(st, "gap");
  close_block(st, e.range.end);
}

}  // namespace vesk
