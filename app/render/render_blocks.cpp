// Code blocks, thematic breaks, footnote definitions and the front matter.
#include <utility>

#include "app/highlight/highlight.hpp"
#include "app/highlight/language.hpp"
#include "app/render/frontmatter.hpp"
#include "app/render/render_state.hpp"

namespace vesk {
namespace {

// Characters before the first line delimiter of the buffer ("\n", "\r", U+2029).
int32_t first_line_length(std::string_view text) {
  int32_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A character cut off at the end of the text gives a shorter substr, which does not match, so
    // it is counted as an ordinary character.
    if (c == '\n' || c == '\r' || (c == 0xE2 && text.substr(i, 3) == "\u2029")) break;
    // Continuation bytes (10xxxxxx) are skipped, so "é" is two bytes but one character, the unit
    // buffer offsets use.
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

}  // namespace

// Inserts none of the code: it sets up the state and the open tags that render_code_block_end
// takes down again.
void render_code_block_start(RenderState& st, const md::Event& e) {
  open_block(st, e.range.start);
  std::string info = e.code_kind == md::CodeBlockKind::Fenced ? std::string(e.text) : std::string();
  st.code_block = CodeBlockState{std::move(info), {}};
  push_tag(st, "codeblock");
  if (!st.quotes.empty()) push_tag(st, "quote_code");
  open_item_block(st, ItemBlock::Code);
}

void render_code_block_end(RenderState& st, const md::Event& e) {
  if (st.code_block) {
    CodeBlockState code = std::move(*st.code_block);
    st.code_block.reset();
    const int32_t start = st.cursor;
    // Each line whose source does not follow the one before (an indent, a
    // quote's marker left out) starts where its text does.
    int32_t chars = 0;
    std::size_t counted = 0;
    for (const SourceRuns::Run& run : code.sources.runs) {
      // Counts only the bytes since the previous run, so runs must come in ascending order: a
      // smaller `at` would wrap the unsigned subtraction. For "ab\ncd\n" with runs at 0 and 3, the
      // second line is anchored at start + 3.
      chars += buffer_chars(std::string_view(code.code).substr(counted, run.at - counted));
      counted = run.at;
      // A run that begins at the very end of the code has no character to anchor.
      if (run.at < code.code.size()) anchor_source_at(st, start + chars, run.source);
    }
    insert_styled(st, code.code, {});
    if (std::optional<std::string_view> language = language_for_fence(code.info))
      st.highlights.push_back({start, code.code, st.colours.add(std::string(*language), code.code)});
    if (!code.code.empty()) {
      apply_tag(st, "box_top", start, start + first_line_length(code.code));
      // The decoration leaves out the last character inserted: "ab\ncd\n" put in at 10 moves the
      // cursor to 16, and the box ends at 15.
      st.doc.decorations.push_back(Decoration{{},
                                              DecorationKind{DecorationKind::CodeBlock{code.info}},
                                              start,
                                              std::max(start, st.cursor - 1),
                                              item_box_indent(st)});
      tag_last_line(st, "box_bottom");
    }
  }
  close_item_block(st);
  remove_tag(st, "quote_code");
  remove_tag(st, "codeblock");
  close_block(st, e.range.end);
}

// Does without open_block and close_block, so at depth 0 it records its own Block, whose buffer
// end stops before the line break.
void render_rule(RenderState& st, const md::Event& e) {
  const int32_t start = st.cursor;
  open_item_block(st, ItemBlock::Text);
  insert_styled(st, "\u00b7   \u00b7   \u00b7", {"hr"});
  apply_tag(st, "gap", cursor_line_start(st), st.cursor);
  insert_styled(st, "\n", {});
  close_item_block(st);
  if (st.depth == 0) {
    st.doc.blocks.push_back(Block{std::nullopt, e.range.start, e.range.end, st.cursor - 1, e.range.end,
                                  start, st.cursor - 1, 0});
  }
}

void render_footnote_start(RenderState& st, const md::Event& e) {
  st.in_footnote = true;
  open_block(st, e.range.start);
  insert_styled(st, concat({"[", e.text, "]  "}), {"faint"});
}

void render_footnote_end(RenderState& st, const md::Event& e) {
  st.in_footnote = false;
  close_block(st, e.range.end);
}

void render_front_matter_start(RenderState& st, const md::Event& e) {
  st.in_front_matter = true;
  open_block(st, e.range.start);
}

// Works in three offsets: a byte of the shown text, a byte of the gathered front matter, and
// through `sources` a byte of the note. Text and sources are both emptied here, so nothing carries
// over to a later render of front matter.
void render_front_matter_end(RenderState& st, const md::Event& e) {
  st.in_front_matter = false;
  const FrontmatterDisplay shown = frontmatter_display_mapped(st.front_matter_text);
  st.front_matter_text.clear();
  const SourceRuns sources = std::exchange(st.front_matter_sources, SourceRuns{});
  if (!shown.text.empty()) {
    // Keys and values are shown as written: each starts at its source byte.
    const int32_t start = st.cursor;
    int32_t chars = 0;
    std::size_t counted = 0;
    for (const auto& [shown_at, text_at] : shown.anchors) {
      chars += buffer_chars(std::string_view(shown.text).substr(counted, shown_at - counted));
      counted = shown_at;
      // A place with no known source gets no anchor, but its characters still count towards the
      // next one.
      if (const auto source = sources.source_of(text_at)) anchor_source_at(st, start + chars, *source);
    }
    insert_styled(st, shown.text, {"meta"});
    insert_styled(st, "\n", {});
  }
  // close_block may add no block, and then back() would be an earlier, unrelated one; comparing
  // the counts keeps the flag off it.
  size_t blocks = st.doc.blocks.size();
  close_block(st, e.range.end);
  if (st.doc.blocks.size() > blocks) st.doc.blocks.back().front_matter = 1;
}

}  // namespace vesk
