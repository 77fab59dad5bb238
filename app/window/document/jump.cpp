#include "app/window/document/jump.hpp"

#include <algorithm>

#include "app/style/tags.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/document/status.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

GtkTextBuffer* buffer_of(WindowState& w) { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)); }

bool block_hidden(WindowState& w, std::size_t i) {
  auto it = block_iters(w.view, i);
  return it && iter_has_tag(&it->first, "hidden");
}

std::size_t first_block_after_front_matter(const RenderedDoc& rendered) {
  for (std::size_t i = 0; i < rendered.blocks.size(); ++i)
    if (!rendered.blocks[i].front_matter) return i;
  return 0;
}

// GTK carries out a scroll to a mark only when it next validates its lines
// after a change, and a long note still being measured asks for none: the
// view would stay where it is. A change of the target line's tags (one tag
// put on and taken off again, which leaves the text as it was) makes GTK
// measure the screens around the target and scroll there; lines measured
// later above it then keep it in place instead of pushing it down.
void lay_out_scroll_target(WindowState& w, const GtkTextIter& target) {
  GtkTextIter start = target, end = target;
  if (!gtk_text_iter_backward_char(&start) && !gtk_text_iter_forward_char(&end)) return;
  GtkTextBuffer* buffer = buffer_of(w);
  GtkTextTag* tag = lookup_tag(*w.tags, "body");
  if (gtk_text_iter_has_tag(&start, tag)) {
    gtk_text_buffer_remove_tag(buffer, tag, &start, &end);
    gtk_text_buffer_apply_tag(buffer, tag, &start, &end);
  } else {
    gtk_text_buffer_apply_tag(buffer, tag, &start, &end);
    gtk_text_buffer_remove_tag(buffer, tag, &start, &end);
  }
}

}  // namespace

void scroll_to_block(WindowState& w, std::size_t index) {
  auto it = block_iters(w.view, index);
  if (!it) return;
  end_scroll_hold(w);
  gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(w.view), &it->second, 0.12, FALSE, 0, 0);
  gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(w.view), &it->first, 0.12, FALSE, 0, 0);
}

void move_block_cursor(WindowState& w, int delta) {
  const auto& p = view_private(w.view);
  if (p.blocks.empty()) return;
  const auto last = static_cast<std::int64_t>(p.blocks.size()) - 1;
  const std::int64_t current = p.selected ? static_cast<std::int64_t>(*p.selected) : -1;
  std::int64_t target = std::clamp<std::int64_t>(current + delta, 0, last);
  while (target > 0 && target < last && block_hidden(w, static_cast<std::size_t>(target))) target += delta;
  const auto index = static_cast<std::size_t>(target);
  if (block_hidden(w, index)) return;  // a hidden first or last block
  select_block(w.view, index);
  scroll_to_block(w, index);
  update_status(w);
}

void go_to_edge(WindowState& w, bool end) {
  const auto& p = view_private(w.view);
  end_scroll_hold(w);
  if (!end) {
    if (!p.blocks.empty()) select_block(w.view, first_block_after_front_matter(w.doc.rendered));
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(w.scroller), 0);
  } else {
    // A code file has no blocks but still has an end to go to. The cursor
    // never rests on a hidden block (done tasks hidden at the end).
    if (!p.blocks.empty()) select_block(w.view, visible_block_near(w, p.blocks.size() - 1));
    GtkTextIter it;
    gtk_text_buffer_get_end_iter(buffer_of(w), &it);
    MarkRef mark = set_scroll_mark(buffer_of(w), &it);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(w.view), mark.get(), 0, FALSE, 0, 0);
    lay_out_scroll_target(w, it);
    // Lines above the end may not be measured yet: hold the end at the
    // bottom while their real heights come in.
    GdkRectangle vis, loc;
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(w.view), &it, &loc);
    set_pending_scroll(w, mark.get(), vis.height - gtk_text_view_get_bottom_margin(GTK_TEXT_VIEW(w.view)) - loc.height);
  }
  update_status(w);
}

std::uint64_t line_start_offset(std::string_view text, std::uint64_t n) {
  std::size_t pos = 0;
  for (std::uint64_t line = 1; line < n; ++line) {
    const auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return text.size();
    pos = nl + 1;
  }
  return pos;
}

std::size_t visible_block_near(WindowState& w, std::size_t i) {
  const std::size_t count = view_private(w.view).blocks.size();
  for (std::size_t j = i; j < count; ++j)
    if (!block_hidden(w, j)) return j;
  for (std::size_t j = std::min(i, count); j-- > 0;)
    if (!block_hidden(w, j)) return j;
  return i;
}

std::int32_t top_offset(WindowState& w) {
  GdkRectangle vis;
  gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w.view), &vis);
  const int x = gtk_text_view_get_left_margin(GTK_TEXT_VIEW(w.view)) + 1;
  GtkTextIter it;
  if (!gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(w.view), &it, x, vis.y + 4))
    gtk_text_view_get_line_at_y(GTK_TEXT_VIEW(w.view), &it, vis.y + 4, nullptr);
  return gtk_text_iter_get_offset(&it);
}

void jump_to_target(WindowState& w, const JumpTarget& target) {
  GtkTextBuffer* buffer = buffer_of(w);
  const auto& rendered = w.doc.rendered;
  std::int32_t o = 0;
  if (const auto* h = std::get_if<JumpTarget::Heading>(&target.value)) {
    const std::string want = to_lower(h->text);
    for (const auto& heading : rendered.headings)
      if (to_lower(heading.text) == want) {
        o = heading.offset;
        break;
      }
  } else if (const auto* l = std::get_if<JumpTarget::Line>(&target.value)) {
    if (w.doc.kind.is_note()) {
      const std::uint64_t byte = line_start_offset(w.doc.source, l->line);
      for (const auto& b : rendered.blocks)
        if (b.source_end > byte) {
          o = b.buffer_start;
          break;
        }
    } else {
      GtkTextIter it;
      const auto line = static_cast<int>(l->line) - 1;
      if (line >= 0 && line < gtk_text_buffer_get_line_count(buffer)) {
        gtk_text_buffer_get_iter_at_line(buffer, &it, line);
        o = gtk_text_iter_get_offset(&it);
      }
    }
  } else if (const auto* off = std::get_if<JumpTarget::Offset>(&target.value)) {
    o = off->offset;
  }

  const auto& blocks = view_private(w.view).blocks;
  std::optional<std::size_t> containing = o > 0 ? block_at_offset(w.view, o) : std::nullopt;
  if (containing) {
    select_block(w.view, visible_block_near(w, *containing));
  } else {
    if (!blocks.empty()) {
      select_block(w.view, visible_block_near(w, first_block_after_front_matter(rendered)));
    }
    // An exact place to return to is kept even at the very top.
    const auto* exact = std::get_if<JumpTarget::Offset>(&target.value);
    if (o < 1 && !(exact && exact->y)) return;
  }
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, o);
  MarkRef mark = set_scroll_mark(buffer, &it);
  end_scroll_hold(w);
  const auto* off = std::get_if<JumpTarget::Offset>(&target.value);
  if (off && off->y)
    hold_scroll_when_mapped(w, mark.get(), *off->y, false);
  else
    scroll_to_mark_when_mapped(w, mark.get(), true, 0.08);
}

}  // namespace vesk
