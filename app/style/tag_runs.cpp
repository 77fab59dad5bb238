#include "app/style/tag_runs.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace vesk {

namespace {

// Toggles a line may hold while it is tagged; a line with more is cut into
// pieces of about this many. GTK walks all lines of a tree leaf to find an
// offset, and every break costs a line's bookkeeping: measured best at 16.
constexpr std::size_t TOGGLES_PER_PIECE = 16;
// A line of no more toggles than this is tagged whole: walking it costs less
// than cutting it and joining it again (measured: 5% of an ordinary note's
// render, whose paragraphs hold 16 to 64).
constexpr std::size_t CUT_LINES_ABOVE = 64;

struct Cut {
  std::size_t byte = 0;  // in the text: the break goes before this byte
  int32_t offset = 0;    // the same place in characters
  unsigned level = 0;    // breaks of level 0 are taken out first, then 1, ...
};

std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether a buffer line ends at byte `i` of `text`: "\n", "\r" not before
// "\n", and U+2029 are GTK's line delimiters.
bool ends_line_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  return c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ||
         text.substr(i, 3) == "\u2029";
}

// Where to cut `text` so that no line of more than CUT_LINES_ABOVE toggles
// holds much more than TOGGLES_PER_PIECE of the (sorted, text-relative)
// toggles. A line's j-th cut gets level countr_zero(j), so that taking the
// breaks out level by level joins neighbours, then pairs, then pairs of pairs.
std::vector<Cut> plan_cuts(std::string_view text, const std::vector<int32_t>& toggles) {
  std::vector<Cut> cuts;
  std::size_t next = 0, in_line = 0, line_toggles = 0, line_cuts = 0;
  unsigned index = 0;
  bool at_line_start = true, after_cr = false;
  int32_t offset = 0;
  auto end_line = [&] {
    if (line_toggles <= CUT_LINES_ABOVE) cuts.resize(line_cuts);
    line_cuts = cuts.size();
    line_toggles = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++offset) {
    // Never at a line's start, nor inside "\r\n".
    if (in_line >= TOGGLES_PER_PIECE && !at_line_start && !after_cr) {
      cuts.push_back({i, offset, static_cast<unsigned>(std::countr_zero(++index))});
      in_line = 0;
    }
    for (; next < toggles.size() && toggles[next] <= offset; ++next) {
      ++in_line;
      ++line_toggles;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = std::min(utf8_length(c), text.size() - i);
    const bool ends_line = ends_line_at(text, i);
    after_cr = c == '\r';
    at_line_start = ends_line;
    if (ends_line) {
      in_line = 0;
      index = 0;
      end_line();
    }
    i += n;
  }
  end_line();
  return cuts;
}

GtkTextIter iter_at(GtkTextBuffer* buffer, int32_t offset) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
  return it;
}

void apply_runs(GtkTextBuffer* buffer, const std::vector<TagRun>& runs) {
  for (const TagRun& run : runs) {
    GtkTextIter a = iter_at(buffer, run.start), b = iter_at(buffer, run.end);
    gtk_text_buffer_apply_tag(buffer, run.tag, &a, &b);
  }
}

// Where to cut a buffer's lines that hold many toggles, as character offsets
// with the levels of plan_cuts. One walk over all toggles.
std::vector<Cut> plan_buffer_cuts(GtkTextBuffer* buffer) {
  std::vector<Cut> cuts;
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(buffer, &it);
  int line = 0;
  std::size_t in_line = 0;
  unsigned index = 0;
  while (gtk_text_iter_forward_to_tag_toggle(&it, nullptr)) {
    const int at_line = gtk_text_iter_get_line(&it);
    if (at_line != line) {
      line = at_line;
      in_line = 0;
      index = 0;
    }
    if (++in_line < TOGGLES_PER_PIECE || gtk_text_iter_starts_line(&it)) continue;
    if (gtk_text_iter_get_char(&it) == '\n') {  // not inside "\r\n"
      GtkTextIter before = it;
      if (gtk_text_iter_backward_char(&before) && gtk_text_iter_get_char(&before) == '\r') continue;
    }
    const int32_t offset = gtk_text_iter_get_offset(&it);
    if (!cuts.empty() && cuts.back().offset == offset) continue;
    cuts.push_back({0, offset, static_cast<unsigned>(std::countr_zero(++index))});
    in_line = 0;
  }
  return cuts;
}

// Puts the breaks in, highest level first (halves, then quarters, ...), so
// that each goes into a line already cut short.
void split_at_cuts(GtkTextBuffer* buffer, const std::vector<Cut>& cuts) {
  unsigned top = 0;
  for (const Cut& c : cuts) top = std::max(top, c.level);
  std::vector<char> in(cuts.size(), 0);
  for (unsigned level = top + 1; level-- > 0;) {
    int32_t added = 0;
    for (std::size_t j = 0; j < cuts.size(); ++j) {
      if (cuts[j].level == level) {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(buffer, &at, cuts[j].offset + added);
        gtk_text_buffer_insert(buffer, &at, "\n", 1);
        in[j] = 1;
      }
      added += in[j];
    }
  }
}

// Takes the temporary breaks out, lowest level first; within a level from
// the end backwards, so that the places of those still to go stay put.
void join_cuts(GtkTextBuffer* buffer, int32_t base, const std::vector<Cut>& cuts) {
  unsigned top = 0;
  for (const Cut& c : cuts) top = std::max(top, c.level);
  std::vector<char> gone(cuts.size(), 0);
  std::vector<int32_t> at(cuts.size());
  for (unsigned level = 0; level <= top; ++level) {
    int32_t removed = 0;
    for (std::size_t j = 0; j < cuts.size(); ++j) {
      at[j] = base + cuts[j].offset + static_cast<int32_t>(j) - removed;
      removed += gone[j];
    }
    for (std::size_t j = cuts.size(); j-- > 0;) {
      if (cuts[j].level != level) continue;
      GtkTextIter a = iter_at(buffer, at[j]), b = iter_at(buffer, at[j] + 1);
      gtk_text_buffer_delete(buffer, &a, &b);
      gone[j] = 1;
    }
  }
}

// A place at or after a cut moves by one for each such cut (cuts relative to `base`).
void shift_past_cuts(std::vector<TagRun>& runs, int32_t base, const std::vector<Cut>& cuts) {
  auto shifted = [&](int32_t offset) {
    const auto before = std::upper_bound(cuts.begin(), cuts.end(), offset - base,
                                         [](int32_t o, const Cut& c) { return o < c.offset; });
    return offset + static_cast<int32_t>(before - cuts.begin());
  };
  for (TagRun& r : runs) {
    r.start = shifted(r.start);
    r.end = shifted(r.end);
  }
}

}  // namespace

bool run_less(const TagRun& a, const TagRun& b) {
  return std::tie(a.tag, a.start, a.end) < std::tie(b.tag, b.start, b.end);
}

std::vector<TagRun> join_runs(std::vector<TagRun> runs) {
  std::size_t kept = 0;
  for (const TagRun& r : runs) {
    if (r.start >= r.end) continue;
    if (kept > 0 && runs[kept - 1].tag == r.tag && r.start <= runs[kept - 1].end)
      runs[kept - 1].end = std::max(runs[kept - 1].end, r.end);
    else
      runs[kept++] = r;
  }
  runs.resize(kept);
  return runs;
}

std::vector<TagRun> canonical_runs(std::vector<TagRun> runs) {
  // Many runs of few tags, each tag's mostly in order already: grouped by
  // tag in two passes, then each group's disordered tail sorted and merged.
  std::vector<GtkTextTag*> tags;
  std::vector<uint32_t> group_of(runs.size());
  {
    std::unordered_map<GtkTextTag*, uint32_t> index;
    GtkTextTag* last = nullptr;
    uint32_t last_group = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].tag != last || tags.empty()) {
        last = runs[i].tag;
        const auto [it, added] = index.emplace(last, static_cast<uint32_t>(tags.size()));
        if (added) tags.push_back(last);
        last_group = it->second;
      }
      group_of[i] = last_group;
    }
  }
  // Groups in the order of their tags.
  std::vector<uint32_t> order(tags.size()), rank(tags.size());
  for (uint32_t g = 0; g < order.size(); ++g) order[g] = g;
  std::sort(order.begin(), order.end(), [&tags](uint32_t a, uint32_t b) { return tags[a] < tags[b]; });
  for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  std::vector<std::size_t> first(tags.size() + 1, 0);
  for (const uint32_t g : group_of) ++first[rank[g] + 1];
  for (std::size_t r = 1; r < first.size(); ++r) first[r] += first[r - 1];
  std::vector<TagRun> out(runs.size());
  std::vector<std::size_t> next(first.begin(), first.end() - 1);
  for (std::size_t i = 0; i < runs.size(); ++i) out[next[rank[group_of[i]]]++] = runs[i];
  const auto by_place = [](const TagRun& a, const TagRun& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  for (std::size_t r = 0; r < tags.size(); ++r) {
    const auto a = out.begin() + static_cast<std::ptrdiff_t>(first[r]);
    const auto b = out.begin() + static_cast<std::ptrdiff_t>(first[r + 1]);
    const auto tail = std::is_sorted_until(a, b, by_place);
    if (tail == b) continue;
    std::sort(tail, b, by_place);
    std::inplace_merge(a, tail, b, by_place);
  }
  return join_runs(std::move(out));
}

std::vector<TagRun> runs_in_buffer(GtkTextBuffer* buffer, int32_t from, int32_t to,
                                   const std::vector<GtkTextTag*>* only) {
  auto wanted = [only](gpointer tag) { return !only || std::find(only->begin(), only->end(), tag) != only->end(); };
  std::vector<TagRun> runs;
  if (from >= to) return runs;
  std::vector<std::pair<GtkTextTag*, int32_t>> open;
  GtkTextIter it = iter_at(buffer, from);
  GSList* first = gtk_text_iter_get_tags(&it);
  for (GSList* t = first; t; t = t->next)
    if (wanted(t->data)) open.emplace_back(GTK_TEXT_TAG(t->data), from);
  g_slist_free(first);
  while (gtk_text_iter_forward_to_tag_toggle(&it, nullptr)) {
    const int32_t at = gtk_text_iter_get_offset(&it);
    if (at >= to) break;
    GSList* off = gtk_text_iter_get_toggled_tags(&it, FALSE);
    for (GSList* t = off; t; t = t->next) {
      const auto o = std::find_if(open.begin(), open.end(), [&](const auto& x) { return x.first == t->data; });
      if (o == open.end()) continue;
      runs.push_back({o->first, o->second, at});
      open.erase(o);
    }
    g_slist_free(off);
    GSList* on = gtk_text_iter_get_toggled_tags(&it, TRUE);
    for (GSList* t = on; t; t = t->next)
      if (wanted(t->data)) open.emplace_back(GTK_TEXT_TAG(t->data), at);
    g_slist_free(on);
  }
  const int32_t end = std::min(to, gtk_text_buffer_get_char_count(buffer));
  for (const auto& [tag, start] : open) runs.push_back({tag, start, end});
  return canonical_runs(std::move(runs));
}

RunChanges run_changes(const std::vector<TagRun>& before, const std::vector<TagRun>& after) {
  RunChanges out;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(out.off),
                      run_less);
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(out.on),
                      run_less);
  return out;
}

void limit_runs_per_line(std::vector<TagRun>& runs, std::string_view text, int32_t base, std::size_t limit) {
  if (runs.size() <= limit) return;
  std::vector<int32_t> breaks;  // character offsets of the line ends
  int32_t offset = base;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    if ((c == '\n' || c == '\r' || c == 0xE2) && ends_line_at(text, i)) breaks.push_back(offset);
    ++offset;
  }
  // A run that starts on a line's break belongs to that line.
  std::vector<uint32_t> line_of(runs.size()), in_line(breaks.size() + 1, 0);
  bool crowded = false;
  // The line holding a start: the first break at or after it. Runs come
  // mostly in order, so the line of the run before, or the next, is tried first.
  std::size_t l = 0;
  auto holds = [&breaks](std::size_t line, int32_t at) {
    return (line == breaks.size() || breaks[line] >= at) && (line == 0 || breaks[line - 1] < at);
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int32_t at = runs[i].start;
    if (!holds(l, at)) {
      if (l < breaks.size() && holds(l + 1, at))
        ++l;
      else
        l = static_cast<std::size_t>(std::lower_bound(breaks.begin(), breaks.end(), at) - breaks.begin());
    }
    line_of[i] = static_cast<uint32_t>(l);
    crowded |= ++in_line[l] > limit;
  }
  if (!crowded) return;
  // On a crowded line, the runs that start first are kept.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (in_line[line_of[i]] > limit) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(line_of[a], runs[a].start) < std::tie(line_of[b], runs[b].start);
  });
  std::vector<char> keep(runs.size(), 1);
  for (std::size_t j = 0, seen = 0; j < order.size(); ++j) {
    seen = j > 0 && line_of[order[j]] == line_of[order[j - 1]] ? seen + 1 : 1;
    if (seen > limit) keep[order[j]] = 0;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (keep[i]) runs[kept++] = runs[i];
  runs.resize(kept);
}

namespace {

// A buffer on its way out: nobody is to hear of what is done to it any more
// (the view and the window are done with it), and nothing is kept to undo.
void silence(GtkTextBuffer* buffer) {
  guint count = 0;
  guint* ids = g_signal_list_ids(GTK_TYPE_TEXT_BUFFER, &count);
  for (guint i = 0; i < count; ++i)
    g_signal_handlers_disconnect_matched(buffer, G_SIGNAL_MATCH_ID, ids[i], 0, nullptr, nullptr, nullptr);
  g_free(ids);
  gtk_text_buffer_set_enable_undo(buffer, FALSE);
}

}  // namespace

void release_buffer(GtkTextBuffer* buffer) {
  if (!buffer) return;
  if (G_OBJECT(buffer)->ref_count == 1) {
    const std::vector<Cut> cuts = plan_buffer_cuts(buffer);
    if (!cuts.empty()) {
      silence(buffer);
      split_at_cuts(buffer, cuts);
    }
  }
  g_object_unref(buffer);
}

namespace {

// A long buffer nobody else holds is emptied from its end a slice of lines
// at a time before it goes: GTK frees a buffer's tag toggles one by one, a
// few microseconds each, which for a long note held the main loop for
// seconds. Each slice aims at `SLICE_US`, its line count following the last.
constexpr gint LONG_BUFFER_CHARS = 1 << 18;
constexpr gint64 SLICE_US = 15000;

struct Emptying {
  GtkTextBuffer* buffer;
  gint lines = 0;  // 0 until the first slice
};

gboolean empty_a_slice(gpointer data) {
  auto* e = static_cast<Emptying*>(data);
  if (G_OBJECT(e->buffer)->ref_count != 1 || gtk_text_buffer_get_char_count(e->buffer) <= LONG_BUFFER_CHARS) {
    release_buffer(e->buffer);
    delete e;
    return G_SOURCE_REMOVE;
  }
  if (e->lines == 0) {
    silence(e->buffer);
    e->lines = 512;
  }
  const gint64 start = g_get_monotonic_time();
  GtkTextIter from, to;
  gtk_text_buffer_get_end_iter(e->buffer, &to);
  gtk_text_buffer_get_iter_at_line(e->buffer, &from, std::max(0, gtk_text_buffer_get_line_count(e->buffer) - e->lines));
  gtk_text_buffer_delete(e->buffer, &from, &to);
  const gint64 took = std::max<gint64>(1, g_get_monotonic_time() - start);
  e->lines = static_cast<gint>(std::clamp<gint64>(e->lines * SLICE_US / took, 16, 1 << 20));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void release_buffer_later(GtkTextBuffer* buffer) {
  if (buffer) g_idle_add_full(G_PRIORITY_LOW, empty_a_slice, new Emptying{buffer}, nullptr);
}

namespace {

// Text put in amid tagged text takes its neighbours' tags; `alone` takes them off.
void insert_cut(GtkTextBuffer* buffer, int32_t base, std::string_view text, std::vector<TagRun> runs, bool alone) {
  std::erase_if(runs, [](const TagRun& r) { return r.start >= r.end; });
  std::sort(runs.begin(), runs.end(), [](const TagRun& a, const TagRun& b) { return a.start < b.start; });

  std::vector<int32_t> toggles;
  toggles.reserve(runs.size() * 2);
  for (const TagRun& r : runs) {
    toggles.push_back(r.start - base);
    toggles.push_back(r.end - base);
  }
  std::sort(toggles.begin(), toggles.end());
  const std::vector<Cut> cuts = plan_cuts(text, toggles);

  GtkTextIter end = iter_at(buffer, base);
  auto clear = [&] {
    if (!alone) return;
    GtkTextIter start = iter_at(buffer, base);
    gtk_text_buffer_remove_all_tags(buffer, &start, &end);
  };
  if (cuts.empty()) {
    gtk_text_buffer_insert(buffer, &end, text.data(), static_cast<int>(text.size()));
    clear();
    apply_runs(buffer, runs);
    return;
  }

  std::string cut_text;
  cut_text.reserve(text.size() + cuts.size());
  std::size_t from = 0;
  for (const Cut& c : cuts) {
    cut_text.append(text.substr(from, c.byte - from)).push_back('\n');
    from = c.byte;
  }
  cut_text.append(text.substr(from));
  gtk_text_buffer_insert(buffer, &end, cut_text.data(), static_cast<int>(cut_text.size()));
  clear();

  shift_past_cuts(runs, base, cuts);
  apply_runs(buffer, runs);
  join_cuts(buffer, base, cuts);
}

}  // namespace

void insert_tagged(GtkTextBuffer* buffer, std::string_view text, std::vector<TagRun> runs) {
  insert_cut(buffer, gtk_text_buffer_get_char_count(buffer), text, std::move(runs), false);
}

void insert_tagged_at(GtkTextBuffer* buffer, int32_t at, std::string_view text, std::vector<TagRun> runs) {
  insert_cut(buffer, at, text, std::move(runs), true);
}

void retag(GtkTextBuffer* buffer, std::vector<TagRun> off, std::vector<TagRun> on) {
  const auto empty = [](const TagRun& r) { return r.start >= r.end; };
  std::erase_if(off, empty);
  std::erase_if(on, empty);
  if (off.empty() && on.empty()) return;
  int32_t lo = INT32_MAX, hi = 0;
  std::vector<int32_t> toggles;
  toggles.reserve(2 * (off.size() + on.size()));
  for (const auto* list : {&off, &on})
    for (const TagRun& r : *list) {
      lo = std::min(lo, r.start);
      hi = std::max(hi, r.end);
      toggles.push_back(r.start);
      toggles.push_back(r.end);
    }

  // The whole lines the runs touch: only they are cut.
  GtkTextIter from = iter_at(buffer, lo), to = iter_at(buffer, hi);
  gtk_text_iter_set_line_offset(&from, 0);
  if (!gtk_text_iter_ends_line(&to)) gtk_text_iter_forward_to_line_end(&to);
  const int32_t base = gtk_text_iter_get_offset(&from);
  for (int32_t& t : toggles) t -= base;
  std::sort(toggles.begin(), toggles.end());
  char* slice = gtk_text_buffer_get_slice(buffer, &from, &to, TRUE);
  const std::vector<Cut> cuts = plan_cuts(slice, toggles);
  g_free(slice);

  auto apply = [buffer](const std::vector<TagRun>& remove, const std::vector<TagRun>& add) {
    for (const TagRun& run : remove) {
      GtkTextIter a = iter_at(buffer, run.start), b = iter_at(buffer, run.end);
      gtk_text_buffer_remove_tag(buffer, run.tag, &a, &b);
    }
    apply_runs(buffer, add);
  };
  if (cuts.empty()) {
    apply(off, on);
    return;
  }
  // The breaks come and go within this call: nobody watching the cursor
  // need see it move.
  g_object_freeze_notify(G_OBJECT(buffer));
  std::vector<Cut> placed = cuts;
  for (Cut& c : placed) c.offset += base;
  split_at_cuts(buffer, placed);
  shift_past_cuts(off, base, cuts);
  shift_past_cuts(on, base, cuts);
  apply(off, on);
  join_cuts(buffer, base, cuts);
  g_object_thaw_notify(G_OBJECT(buffer));
}

}  // namespace vesk
