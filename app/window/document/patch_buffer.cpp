#include "app/window/document/patch_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/window/document/line_diff.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace {

std::u32string characters(GtkTextBuffer* buffer) {
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  char* text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  std::string_view s(text);
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += decode_utf8(s, i);
  g_free(text);
  return out;
}

bool same_tags(const GtkTextIter* a, const GtkTextIter* b) {
  GSList* ta = gtk_text_iter_get_tags(a);
  GSList* tb = gtk_text_iter_get_tags(b);
  GSList *x = ta, *y = tb;
  while (x && y && x->data == y->data) {
    x = x->next;
    y = y->next;
  }
  const bool same = !x && !y;
  g_slist_free(ta);
  g_slist_free(tb);
  return same;
}

GtkTextIter at(GtkTextBuffer* buffer, int offset) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
  return it;
}

// The common prefix `p`, shortened to where the tags first differ.
int refine_prefix(GtkTextBuffer* old_b, GtkTextBuffer* new_b, int p) {
  GtkTextIter a = at(old_b, 0), b = at(new_b, 0);
  while (std::min(gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&b)) < p) {
    const int oa = gtk_text_iter_get_offset(&a), ob = gtk_text_iter_get_offset(&b);
    if (oa != ob || !same_tags(&a, &b)) return std::min({p, oa, ob});
    // A buffer without a further toggle stands at its end, so an uneven pair
    // of toggles shows as differing offsets on the next turn.
    const bool more_a = gtk_text_iter_forward_to_tag_toggle(&a, nullptr);
    const bool more_b = gtk_text_iter_forward_to_tag_toggle(&b, nullptr);
    if (!more_a && !more_b) break;
  }
  return p;
}

// The common suffix `s`, shortened to where the tags first differ from the end.
int refine_suffix(GtkTextBuffer* old_b, GtkTextBuffer* new_b, int s, int old_len, int new_len) {
  GtkTextIter a = at(old_b, old_len), b = at(new_b, new_len);
  int da = 0, db = 0;
  while (std::min(da, db) < s) {
    // The tags at a toggle belong to the characters after it, so a difference
    // found there leaves only the part behind the previous toggles in common.
    const int previous = std::min(da, db);
    const bool more_a = gtk_text_iter_backward_to_tag_toggle(&a, nullptr);
    const bool more_b = gtk_text_iter_backward_to_tag_toggle(&b, nullptr);
    da = old_len - gtk_text_iter_get_offset(&a);
    db = new_len - gtk_text_iter_get_offset(&b);
    if (!more_a && !more_b) return same_tags(&a, &b) ? s : std::min(s, previous);
    if (da != db || !same_tags(&a, &b)) return std::min(s, previous);
  }
  return s;
}

// Tags of `from` over [start, end) laid onto `to` from `to_start` on.
void copy_tags(GtkTextBuffer* from, GtkTextBuffer* to, int start, int end, int to_start) {
  GtkTextIter seg = at(from, start);
  const int shift = to_start - start;
  while (gtk_text_iter_get_offset(&seg) < end) {
    GtkTextIter next = seg;
    if (!gtk_text_iter_forward_to_tag_toggle(&next, nullptr) || gtk_text_iter_get_offset(&next) > end)
      next = at(from, end);
    GSList* tags = gtk_text_iter_get_tags(&seg);
    GtkTextIter a = at(to, gtk_text_iter_get_offset(&seg) + shift), b = at(to, gtk_text_iter_get_offset(&next) + shift);
    for (GSList* t = tags; t; t = t->next) gtk_text_buffer_apply_tag(to, GTK_TEXT_TAG(t->data), &a, &b);
    g_slist_free(tags);
    if (gtk_text_iter_get_offset(&next) <= gtk_text_iter_get_offset(&seg)) break;
    seg = next;
  }
}

// The lines of [start, end) as keys that are equal only for lines with the
// same text and the same tags at the same places; and each line's start.
struct KeyedLines {
  std::vector<std::string> keys;
  std::vector<int> starts;  // one more than keys: the end
};

KeyedLines keyed_lines(GtkTextBuffer* buffer, int start, int end) {
  KeyedLines out;
  GtkTextIter line = at(buffer, start);
  const GtkTextIter stop = at(buffer, end);
  while (gtk_text_iter_get_offset(&line) < end) {
    GtkTextIter next = line;
    if (!gtk_text_iter_forward_line(&next) || gtk_text_iter_compare(&next, &stop) > 0) next = stop;
    char* text = gtk_text_buffer_get_text(buffer, &line, &next, TRUE);
    std::string key = text;
    g_free(text);
    const int line_start = gtk_text_iter_get_offset(&line), line_end = gtk_text_iter_get_offset(&next);
    GtkTextIter seg = line;
    while (gtk_text_iter_get_offset(&seg) < line_end) {
      key += '\0';
      key += std::to_string(gtk_text_iter_get_offset(&seg) - line_start);
      GSList* tags = gtk_text_iter_get_tags(&seg);
      for (GSList* t = tags; t; t = t->next) key += ',' + std::to_string(reinterpret_cast<std::uintptr_t>(t->data));
      g_slist_free(tags);
      if (!gtk_text_iter_forward_to_tag_toggle(&seg, nullptr)) break;
    }
    out.keys.push_back(std::move(key));
    out.starts.push_back(line_start);
    line = next;
  }
  out.starts.push_back(end);
  return out;
}

}  // namespace

PatchRange patch_buffer(GtkTextBuffer* old_b, GtkTextBuffer* new_b, std::initializer_list<GtkTextTag*> transient) {
  GtkTextIter all_a, all_b;
  gtk_text_buffer_get_bounds(old_b, &all_a, &all_b);
  for (GtkTextTag* tag : transient)
    if (tag) gtk_text_buffer_remove_tag(old_b, tag, &all_a, &all_b);
  gtk_text_buffer_set_enable_undo(old_b, FALSE);

  const std::u32string o = characters(old_b), n = characters(new_b);
  const int old_len = static_cast<int>(o.size()), new_len = static_cast<int>(n.size());
  int p = 0;
  while (p < old_len && p < new_len && o[p] == n[p]) ++p;
  int s = 0;
  const int max_s = std::min(old_len, new_len) - p;
  while (s < max_s && o[old_len - 1 - s] == n[new_len - 1 - s]) ++s;

  p = refine_prefix(old_b, new_b, p);
  s = refine_suffix(old_b, new_b, s, old_len, new_len);

  GtkTextIter start_it = at(old_b, p);
  gtk_text_iter_set_line_offset(&start_it, 0);
  const int start = gtk_text_iter_get_offset(&start_it);
  GtkTextIter end_it = at(old_b, old_len - s);
  if (!gtk_text_iter_starts_line(&end_it)) gtk_text_iter_forward_line(&end_it);
  const int end = gtk_text_iter_get_offset(&end_it);
  const int k = std::max(0, std::min({old_len - start, old_len - end, new_len - start}));

  // Each changed run of lines is replaced on its own: lines between two
  // changes stay, with the heights GTK has measured for them.
  const KeyedLines old_lines = keyed_lines(old_b, start, old_len - k);
  const KeyedLines new_lines = keyed_lines(new_b, start, new_len - k);
  const std::vector<LineHunk> hunks = line_hunks(old_lines.keys, new_lines.keys);
  for (auto h = hunks.rbegin(); h != hunks.rend(); ++h) {
    const int a0 = old_lines.starts[h->a_start], a1 = old_lines.starts[h->a_end];
    const int b0 = new_lines.starts[h->b_start], b1 = new_lines.starts[h->b_end];
    GtkTextIter del_a = at(old_b, a0), del_b = at(old_b, a1);
    gtk_text_buffer_delete(old_b, &del_a, &del_b);
    GtkTextIter src_a = at(new_b, b0), src_b = at(new_b, b1);
    char* text = gtk_text_buffer_get_text(new_b, &src_a, &src_b, TRUE);
    GtkTextIter ins = at(old_b, a0);
    gtk_text_buffer_insert(old_b, &ins, text, -1);
    g_free(text);
    GtkTextIter ra = at(old_b, a0), rb = at(old_b, a0 + (b1 - b0));
    gtk_text_buffer_remove_all_tags(old_b, &ra, &rb);
    copy_tags(new_b, old_b, b0, b1, a0);
  }
  if (hunks.empty()) return {start, start, start};
  const LineHunk& first = hunks.front();
  const LineHunk& last = hunks.back();
  return {old_lines.starts[first.a_start], old_lines.starts[last.a_end], new_lines.starts[last.b_end]};
}

}  // namespace vesk
