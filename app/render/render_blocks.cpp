// Code blocks, thematic breaks, footnote definitions and the front matter.
#include "app/highlight/highlight.hpp"
#include "app/language.hpp"
#include "app/render/frontmatter.hpp"
#include "app/render/render_state.hpp"

namespace vesk {

void render_code_block_start(RenderState& st, const md::Event& e) {
  open_block(st, e.range.start);
  std::string info = e.code_kind == md::CodeBlockKind::Fenced ? std::string(e.text) : std::string();
  st.code_block = CodeBlockState{std::move(info), {}};
  push_tag(st, "codeblock");
}

void render_code_block_end(RenderState& st, const md::Event& e) {
  if (st.code_block) {
    CodeBlockState code = std::move(*st.code_block);
    st.code_block.reset();
    const int32_t start = st.cursor;
    insert_styled(st, code.code, {});
    if (std::optional<std::string_view> language = language_for_fence(code.info)) {
      apply_highlight_spans(st.buffer, st.tag_set, start, code.code, highlight_code(*language, code.code));
    }
    if (!code.code.empty()) {
      GtkTextIter first = iter_at(st, start);
      if (!gtk_text_iter_ends_line(&first)) gtk_text_iter_forward_to_line_end(&first);
      apply_tag(st, "box_top", start, std::min(gtk_text_iter_get_offset(&first), st.cursor));
      st.doc.decorations.push_back(Decoration{
          {}, DecorationKind{DecorationKind::CodeBlock{code.info}}, start, std::max(start, st.cursor - 1)});
      tag_last_line(st, "box_bottom");
    }
  }
  remove_tag(st, "codeblock");
  close_block(st, e.range.end);
}

void render_rule(RenderState& st, const md::Event& e) {
  const int32_t start = st.cursor;
  insert_styled(st, "\u00b7   \u00b7   \u00b7", {"hr"});
  apply_tag(st, "gap", line_start(st, st.cursor), st.cursor);
  insert_styled(st, "\n", {});
  if (st.depth == 0) {
    st.doc.blocks.push_back(Block{std::nullopt, e.range.start, e.range.end, st.cursor - 1, e.range.end,
                                  start, st.cursor - 1, 0});
  }
}

void render_footnote_start(RenderState& st, const md::Event& e) {
  st.in_footnote = true;
  open_block(st, e.range.start);
  insert_styled(st, "[" + std::string(e.text) + "]  ", {"faint"});
}

void render_footnote_end(RenderState& st, const md::Event& e) {
  st.in_footnote = false;
  close_block(st, e.range.end);
}

void render_front_matter_start(RenderState& st, const md::Event& e) {
  st.in_front_matter = true;
  open_block(st, e.range.start);
}

void render_front_matter_end(RenderState& st, const md::Event& e) {
  st.in_front_matter = false;
  std::string shown = frontmatter_display(st.front_matter_text);
  st.front_matter_text.clear();
  if (!shown.empty()) {
    insert_styled(st, shown, {"meta"});
    insert_styled(st, "\n", {});
  }
  size_t blocks = st.doc.blocks.size();
  close_block(st, e.range.end);
  if (st.doc.blocks.size() > blocks) st.doc.blocks.back().front_matter = 1;
}

}  // namespace vesk
