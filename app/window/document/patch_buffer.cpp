#include "app/window/document/patch_buffer.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/style/tag_runs.hpp"
#include "app/window/document/line_diff.hpp"

namespace vesk {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int characters_in(std::string_view s) { return static_cast<int>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size()))); }

// The bytes `o` and `n` have in common at their start, up to the differing
// character's start.
std::size_t common_start(std::string_view o, std::string_view n) {
  std::size_t p = 0;
  const std::size_t shorter = std::min(o.size(), n.size());
  while (p < shorter && o[p] == n[p]) ++p;
  while (p > 0 && p < o.size() && continuation(o[p])) --p;
  return p;
}

// The bytes they have in common at their end, from a character's start.
std::size_t common_end(std::string_view o, std::string_view n) {
  std::size_t s = 0;
  const std::size_t shorter = std::min(o.size(), n.size());
  while (s < shorter && o[o.size() - 1 - s] == n[n.size() - 1 - s]) ++s;
  while (s > 0 && continuation(o[o.size() - s])) --s;
  return s;
}

GtkTextIter at(GtkTextBuffer* buffer, int offset) {
  GtkTextIter it;
  gtk_text_buffer_get_iter_at_offset(buffer, &it, offset);
  return it;
}

// Characters [from, to) of a buffer, hidden ones included.
std::string slice_of(GtkTextBuffer* buffer, int from, int to) {
  GtkTextIter a = at(buffer, from), b = at(buffer, to);
  char* raw = gtk_text_buffer_get_slice(buffer, &a, &b, TRUE);
  std::string text(raw);
  g_free(raw);
  return text;
}

bool has_tag(GtkTextBuffer* buffer, GtkTextTag* tag) {
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(buffer, &it);
  return gtk_text_iter_has_tag(&it, tag) || gtk_text_iter_forward_to_tag_toggle(&it, tag);
}

using TagList = std::vector<GtkTextTag*>;  // sorted by address

TagList tags_at(const GtkTextIter* it) {
  TagList out;
  GSList* tags = gtk_text_iter_get_tags(it);
  for (GSList* t = tags; t; t = t->next) out.push_back(GTK_TEXT_TAG(t->data));
  g_slist_free(tags);
  std::sort(out.begin(), out.end());
  return out;
}

// Puts the tags toggled on at `it` (off, when not `on`) into `tags` and takes
// those toggled the other way out.
void toggle(TagList& tags, const GtkTextIter* it, bool on) {
  GSList* toggled = gtk_text_iter_get_toggled_tags(it, on);
  for (GSList* t = toggled; t; t = t->next) {
    auto* tag = GTK_TEXT_TAG(t->data);
    const auto place = std::lower_bound(tags.begin(), tags.end(), tag);
    if (place == tags.end() || *place != tag) tags.insert(place, tag);
  }
  g_slist_free(toggled);
  toggled = gtk_text_iter_get_toggled_tags(it, !on);
  for (GSList* t = toggled; t; t = t->next) std::erase(tags, GTK_TEXT_TAG(t->data));
  g_slist_free(toggled);
}

// Walks a buffer's tag toggles, keeping the tags of the text after the
// current place. GTK's own query counts from the line's start each time,
// which on a crowded line makes a walk quadratic.
class ToggleWalk {
 public:
  ToggleWalk(GtkTextBuffer* buffer, int offset) : it_(at(buffer, offset)), tags_(tags_at(&it_)), ahead_(it_) {
    more_ = gtk_text_iter_forward_to_tag_toggle(&ahead_, nullptr);
  }

  int offset() const { return gtk_text_iter_get_offset(&it_); }
  const TagList& tags() const { return tags_; }
  // The next toggle's offset; INT_MAX when there is none.
  int next_offset() const { return more_ ? gtk_text_iter_get_offset(&ahead_) : INT_MAX; }

  // To the next toggle, or to the end (false) when there is none.
  bool forward() {
    it_ = ahead_;
    if (!more_) return false;
    toggle(tags_, &it_, true);
    more_ = gtk_text_iter_forward_to_tag_toggle(&ahead_, nullptr);
    return true;
  }

  // To the previous toggle, or to the start (false) when there is none; at a
  // toggle, the text before it has the tags toggled off there, not those on.
  bool backward() {
    if (gtk_text_iter_is_start(&it_)) return false;
    toggle(tags_, &it_, false);
    return gtk_text_iter_backward_to_tag_toggle(&it_, nullptr);
  }

 private:
  GtkTextIter it_;
  TagList tags_;
  GtkTextIter ahead_;
  bool more_ = false;
};

// The tags of [start, end) as runs, shifted by `shift`.
std::vector<TagRun> runs_of(GtkTextBuffer* buffer, int start, int end, int shift) {
  std::vector<TagRun> runs;
  std::vector<std::pair<GtkTextTag*, int>> open;
  GtkTextIter it = at(buffer, start);
  for (GtkTextTag* tag : tags_at(&it)) open.emplace_back(tag, start);
  while (gtk_text_iter_forward_to_tag_toggle(&it, nullptr)) {
    const int offset = gtk_text_iter_get_offset(&it);
    if (offset >= end) break;
    GSList* off = gtk_text_iter_get_toggled_tags(&it, FALSE);
    for (GSList* t = off; t; t = t->next) {
      const auto o = std::find_if(open.begin(), open.end(), [&](const auto& x) { return x.first == t->data; });
      if (o == open.end()) continue;
      runs.push_back({o->first, o->second + shift, offset + shift});
      open.erase(o);
    }
    g_slist_free(off);
    GSList* on = gtk_text_iter_get_toggled_tags(&it, TRUE);
    for (GSList* t = on; t; t = t->next) open.emplace_back(GTK_TEXT_TAG(t->data), offset);
    g_slist_free(on);
  }
  for (const auto& [tag, from] : open) runs.push_back({tag, from + shift, end + shift});
  return runs;
}

// The lines of [start, end) as keys that are equal only for lines with the
// same text and the same tags at the same places; and each line's start.
struct KeyedLines {
  std::vector<std::string> keys;
  std::vector<int> starts;  // one more than keys once all are keyed: the end
};

void add_tags(std::string& key, int offset, const TagList& tags) {
  key += '\0';
  key += std::to_string(offset);
  for (GtkTextTag* t : tags) key += ',' + std::to_string(reinterpret_cast<std::uintptr_t>(t));
}

// Keys the lines of [from, end) into `out` until `deadline_us` (monotonic
// clock); returns where it stopped: `end` once all are keyed.
int key_lines(GtkTextBuffer* buffer, int from, int end, KeyedLines& out, std::int64_t deadline_us) {
  // The clock is read every so many lines: reading it costs about as much as a short one.
  constexpr int CHECK_EVERY = 256;
  GtkTextIter line = at(buffer, from);
  const GtkTextIter stop = at(buffer, end);
  ToggleWalk walk(buffer, from);
  for (int n = 1; gtk_text_iter_get_offset(&line) < end; ++n) {
    if (n % CHECK_EVERY == 0 && g_get_monotonic_time() >= deadline_us) return gtk_text_iter_get_offset(&line);
    GtkTextIter next = line;
    if (!gtk_text_iter_forward_line(&next) || gtk_text_iter_compare(&next, &stop) > 0) next = stop;
    char* text = gtk_text_buffer_get_text(buffer, &line, &next, TRUE);
    std::string key = text;
    g_free(text);
    const int line_start = gtk_text_iter_get_offset(&line), line_end = gtk_text_iter_get_offset(&next);
    while (walk.next_offset() <= line_start) walk.forward();
    add_tags(key, 0, walk.tags());
    while (walk.next_offset() < line_end) {
      walk.forward();
      add_tags(key, walk.offset() - line_start, walk.tags());
    }
    out.keys.push_back(std::move(key));
    out.starts.push_back(line_start);
    line = next;
  }
  return end;
}

}  // namespace

// The common prefix, shortened to where the tags first differ.
struct BufferPatch::PrefixWalk {
  ToggleWalk a, b;
  PrefixWalk(GtkTextBuffer* old_b, GtkTextBuffer* new_b) : a(old_b, 0), b(new_b, 0) {}

  // One toggle further; the prefix once it is settled.
  std::optional<int> step(int p) {
    if (std::min(a.offset(), b.offset()) >= p) return p;
    const int oa = a.offset(), ob = b.offset();
    if (oa != ob || a.tags() != b.tags()) return std::min({p, oa, ob});
    // A buffer without a further toggle stands at its end, so an uneven pair
    // of toggles shows as differing offsets on the next turn.
    const bool more_a = a.forward();
    const bool more_b = b.forward();
    if (!more_a && !more_b) return p;
    return std::nullopt;
  }
};

// The common suffix, shortened to where the tags first differ from the end.
struct BufferPatch::SuffixWalk {
  ToggleWalk a, b;
  int old_len, new_len, da = 0, db = 0;
  SuffixWalk(GtkTextBuffer* old_b, GtkTextBuffer* new_b, int old_length, int new_length)
      : a(old_b, old_length), b(new_b, new_length), old_len(old_length), new_len(new_length) {}

  std::optional<int> step(int s) {
    if (std::min(da, db) >= s) return s;
    // The tags at a toggle belong to the characters after it, so a difference
    // found there leaves only the part behind the previous toggles in common.
    const int previous = std::min(da, db);
    const bool more_a = a.backward();
    const bool more_b = b.backward();
    da = old_len - a.offset();
    db = new_len - b.offset();
    if (!more_a && !more_b) return a.tags() == b.tags() ? s : std::min(s, previous);
    if (da != db || a.tags() != b.tags()) return std::min(s, previous);
    return std::nullopt;
  }
};

// The lines between the common prefix and suffix, keyed a slice at a time,
// and how they differ.
struct BufferPatch::LineKeys {
  int start = 0;              // a line start, the same in both buffers
  int old_end = 0, new_end = 0;
  int old_at = 0, new_at = 0;  // where keying goes on
  KeyedLines old_lines, new_lines;
  std::vector<LineHunk> hunks;

  // The whole lines holding [p, old_len - s) of the old buffer.
  LineKeys(GtkTextBuffer* old_b, int old_len, int new_len, int p, int s) {
    GtkTextIter start_it = at(old_b, p);
    gtk_text_iter_set_line_offset(&start_it, 0);
    start = gtk_text_iter_get_offset(&start_it);
    GtkTextIter end_it = at(old_b, old_len - s);
    if (!gtk_text_iter_starts_line(&end_it)) gtk_text_iter_forward_line(&end_it);
    const int end = gtk_text_iter_get_offset(&end_it);
    const int k = std::max(0, std::min({old_len - start, old_len - end, new_len - start}));
    old_end = old_len - k;
    new_end = new_len - k;
    old_at = new_at = start;
  }

  // Keys on until `deadline_us`; true once the hunks are known.
  bool step(GtkTextBuffer* old_b, GtkTextBuffer* new_b, std::int64_t deadline_us) {
    if (old_at < old_end) old_at = key_lines(old_b, old_at, old_end, old_lines, deadline_us);
    if (old_at < old_end) return false;
    if (new_at < new_end) new_at = key_lines(new_b, new_at, new_end, new_lines, deadline_us);
    if (new_at < new_end) return false;
    old_lines.starts.push_back(old_end);
    new_lines.starts.push_back(new_end);
    hunks = line_hunks(old_lines.keys, new_lines.keys);
    return true;
  }
};

BufferPatch::BufferPatch(GtkTextBuffer* old_b, GtkTextBuffer* new_b, std::vector<GtkTextTag*> transient)
    : old_(Ref<GtkTextBuffer>::retain(old_b)), new_(Ref<GtkTextBuffer>::retain(new_b)), transient_(std::move(transient)) {
  for (const char* signal : {"insert-text", "delete-range", "apply-tag", "remove-tag"})
    handlers_.push_back(g_signal_connect_swapped(old_b, signal, G_CALLBACK(+[](BufferPatch* self) {
                                                   self->stage_ = Stage::Ends;
                                                 }),
                                                 this));
}

BufferPatch::~BufferPatch() {
  for (gulong id : handlers_) g_signal_handler_disconnect(old_.get(), id);
}

bool BufferPatch::step(std::int64_t deadline_us) {
  // The clock is read every so many toggles: reading it costs about as much.
  // A chunk of text costs far more, and is timed each.
  constexpr int CHECK_EVERY = 512;
  // Characters compared at a time where the two texts part.
  constexpr int TEXT_CHUNK = 16384;
  for (int n = 0;; ++n) {
    const bool chunked = stage_ == Stage::Head || stage_ == Stage::Tail;
    if ((chunked || n % CHECK_EVERY == CHECK_EVERY - 1) && n > 0 && g_get_monotonic_time() >= deadline_us)
      return stage_ == Stage::Done;
    switch (stage_) {
      case Stage::Ends: {
        prefix_walk_.reset();
        suffix_walk_.reset();
        line_keys_.reset();
        GtkTextBuffer* old_b = old_.get();
        GtkTextIter all_a, all_b;
        gtk_text_buffer_get_bounds(old_b, &all_a, &all_b);
        for (GtkTextTag* tag : transient_)
          if (tag && has_tag(old_b, tag)) gtk_text_buffer_remove_tag(old_b, tag, &all_a, &all_b);
        old_len_ = gtk_text_buffer_get_char_count(old_b);
        new_len_ = gtk_text_buffer_get_char_count(new_.get());
        p_ = s_ = 0;
        stage_ = Stage::Head;
        break;
      }
      case Stage::Head: {
        // The texts' common start, a chunk at a time.
        const int limit = std::min(old_len_, new_len_);
        const int to = std::min(p_ + TEXT_CHUNK, limit);
        const std::string o = slice_of(old_.get(), p_, to), t = slice_of(new_.get(), p_, to);
        const std::size_t same = common_start(o, t);
        if (same == o.size() && same == t.size()) {
          p_ = to;
          if (to < limit) break;
        } else {
          p_ += characters_in(std::string_view(o).substr(0, same));
        }
        stage_ = Stage::Tail;
        break;
      }
      case Stage::Tail: {
        // Of the rest, their common end.
        const int limit = std::min(old_len_, new_len_) - p_;
        const int take = std::min(TEXT_CHUNK, limit - s_);
        if (take > 0) {
          const std::string o = slice_of(old_.get(), old_len_ - s_ - take, old_len_ - s_);
          const std::string t = slice_of(new_.get(), new_len_ - s_ - take, new_len_ - s_);
          const std::size_t same = common_end(o, t);
          if (same == o.size() && same == t.size()) {
            s_ += take;
            if (s_ < limit) break;
          } else {
            s_ += characters_in(std::string_view(o).substr(o.size() - same));
          }
        }
        prefix_walk_ = std::make_unique<PrefixWalk>(old_.get(), new_.get());
        stage_ = Stage::Prefix;
        break;
      }
      case Stage::Prefix:
        if (const auto p = prefix_walk_->step(p_)) {
          p_ = *p;
          prefix_walk_.reset();
          suffix_walk_ = std::make_unique<SuffixWalk>(old_.get(), new_.get(), old_len_, new_len_);
          stage_ = Stage::Suffix;
        }
        break;
      case Stage::Suffix:
        if (const auto s = suffix_walk_->step(s_)) {
          s_ = *s;
          suffix_walk_.reset();
          line_keys_ = std::make_unique<LineKeys>(old_.get(), old_len_, new_len_, p_, s_);
          stage_ = Stage::Lines;
        }
        break;
      case Stage::Lines:
        // The keying reads the clock itself, every so many lines.
        if (!line_keys_->step(old_.get(), new_.get(), deadline_us)) return false;
        stage_ = Stage::Done;
        break;
      case Stage::Done:
        return true;
    }
  }
}

PatchRange BufferPatch::apply() {
  step(INT64_MAX);
  for (gulong id : handlers_) g_signal_handler_disconnect(old_.get(), id);
  handlers_.clear();
  GtkTextBuffer* old_b = old_.get();
  GtkTextBuffer* new_b = new_.get();
  gtk_text_buffer_set_enable_undo(old_b, FALSE);
  const LineKeys& keys = *line_keys_;
  const KeyedLines& old_lines = keys.old_lines;
  const KeyedLines& new_lines = keys.new_lines;
  const std::vector<LineHunk>& hunks = keys.hunks;

  // Each changed run of lines is replaced on its own: lines between two
  // changes stay, with the heights GTK has measured for them.
  for (auto h = hunks.rbegin(); h != hunks.rend(); ++h) {
    const int a0 = old_lines.starts[h->a_start], a1 = old_lines.starts[h->a_end];
    const int b0 = new_lines.starts[h->b_start], b1 = new_lines.starts[h->b_end];
    // Untagged first: deleting a crowded line's toggles costs their number squared.
    retag(old_b, runs_of(old_b, a0, a1, 0), {});
    GtkTextIter del_a = at(old_b, a0), del_b = at(old_b, a1);
    gtk_text_buffer_delete(old_b, &del_a, &del_b);
    GtkTextIter src_a = at(new_b, b0), src_b = at(new_b, b1);
    char* text = gtk_text_buffer_get_text(new_b, &src_a, &src_b, TRUE);
    insert_tagged_at(old_b, a0, text, runs_of(new_b, b0, b1, a0 - b0));
    g_free(text);
  }
  if (hunks.empty()) return {keys.start, keys.start, keys.start};
  const LineHunk& first = hunks.front();
  const LineHunk& last = hunks.back();
  return {old_lines.starts[first.a_start], old_lines.starts[last.a_end], new_lines.starts[last.b_end]};
}

PatchRange patch_buffer(GtkTextBuffer* old_buffer, GtkTextBuffer* new_buffer, std::initializer_list<GtkTextTag*> transient) {
  return BufferPatch(old_buffer, new_buffer, std::vector<GtkTextTag*>(transient)).apply();
}

}  // namespace vesk
