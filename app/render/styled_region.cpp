/*
 * Remembers which tags and text a region of a text buffer held after its last restyle, and follows
 * edits since, so that a later restyle needs to read back only the changed span. Signal handlers
 * widen that span in current buffer offsets; reads take what lies outside it from the record,
 * shifted by the change in length, and the rest from the buffer. When the record cannot vouch for
 * the region asked about, the reads go wholly to the buffer. A restyle applies the tag
 * differences, then renews the record and empties the span.
 */
#include "app/render/styled_region.hpp"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>
#include <utility>

namespace vesk {

namespace {

std::int32_t offset_of(const GtkTextIter* it) { return gtk_text_iter_get_offset(it); }

}  // namespace

// The span is kept in offsets after the edit, and stays a single range that also covers untouched
// text between two edits. With [5, 8) noted, inserting 2 characters at 10 gives [5, 12).
void ChangeSpan::inserted(std::int32_t at, std::int32_t count) {
  if (empty()) {
    start = at;
    end = at + count;
    return;
  }
  // A place at or after the insertion moves by its length.
  const std::int32_t s = *start < at ? *start : *start + count;
  const std::int32_t e = *end < at ? *end : *end + count;
  start = std::min(s, at);
  end = std::max(e, at + count);
}

// Places inside the deleted range collapse to `at`. With [5, 12) noted, deleting 4 characters at
// 10 leaves [5, 10). A first deletion has no characters left to cover, so it is noted as a place,
// with start equal to end.
void ChangeSpan::deleted(std::int32_t at, std::int32_t count) {
  auto moved = [&](std::int32_t p) { return p <= at ? p : p >= at + count ? p - count : at; };
  if (empty()) {
    start = end = at;
    return;
  }
  start = std::min(moved(*start), at);
  end = std::max(moved(*end), at);
}

void ChangeSpan::touched(std::int32_t from, std::int32_t to) {
  if (from >= to) return;
  if (empty()) {
    start = from;
    end = to;
    return;
  }
  start = std::min(*start, from);
  end = std::max(*end, to);
}

// `before` is in the offsets of the recorded text, the other ranges in current ones; `delta` leads
// from the first to the second. A run across the change is split: [2, 20) with change [5, 8) and
// delta 3 gives [2, 5) and [8, 23). The merge relies on both lists being in run_less order.
std::vector<TagRun> runs_outside(const std::vector<TagRun>& before, const ChangeSpan& change, std::int32_t delta,
                                 std::int32_t from, std::int32_t to) {
  const std::int32_t cs = change.start.value_or(INT32_MAX), ce = change.end.value_or(INT32_MAX);
  std::vector<TagRun> left, right;
  left.reserve(before.size());
  for (const TagRun& r : before) {
    const std::int32_t a = std::max(r.start, from), b = std::min({r.end, cs, to});
    if (a < b) left.push_back({r.tag, a, b});
    if (change.empty()) continue;
    const std::int32_t c = std::max({r.start + delta, ce, from}), d = std::min(r.end + delta, to);
    if (c < d) right.push_back({r.tag, c, d});
  }
  if (right.empty()) return left;
  std::vector<TagRun> out;
  out.reserve(left.size() + right.size());
  std::merge(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(out), run_less);
  return out;
}

namespace {

// The byte of `text` where its character `n` starts.
std::size_t byte_of_char(std::string_view text, std::int32_t n, bool ascii) {
  if (ascii) return static_cast<std::size_t>(n);
  std::size_t i = 0;
  // Only bytes that begin a UTF-8 character are counted, from 0, so in "éa" character 1 is at byte
  // 2. A place just past the last character yields the text's size.
  for (std::int32_t seen = -1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++seen == n) return i;
  }
  return text.size();
}

std::string buffer_text(GtkTextBuffer* buffer, std::int32_t from, std::int32_t to) {
  if (from >= to) return {};
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
  // TRUE keeps text hidden by invisible tags, which buffer offsets count too.
  char* raw = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  std::string out(raw);
  g_free(raw);
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

StyledRegion::StyledRegion(GtkTextBuffer* buffer)
    : buffer_(GTK_TEXT_BUFFER(g_object_ref(buffer))), length_(gtk_text_buffer_get_char_count(buffer)) {
  // By now GTK has moved the location past the new text, which is why text_changed subtracts the
  // count to find where it began.
  auto inserted = +[](GtkTextBuffer*, GtkTextIter* location, char* text, int length, gpointer self) {
    static_cast<StyledRegion*>(self)->text_changed(offset_of(location), true,
                                                   static_cast<std::int32_t>(g_utf8_strlen(text, length)));
  };
  auto deleted = +[](GtkTextBuffer*, GtkTextIter* start, GtkTextIter*, gpointer self) {
    static_cast<StyledRegion*>(self)->text_changed(offset_of(start), false, std::nullopt);
  };
  auto object_inserted = +[](GtkTextBuffer*, GtkTextIter* location, gpointer, gpointer self) {
    static_cast<StyledRegion*>(self)->text_changed(offset_of(location), true, 1);
  };
  auto tagged = +[](GtkTextBuffer*, GtkTextTag*, GtkTextIter* start, GtkTextIter* end, gpointer self) {
    auto* region = static_cast<StyledRegion*>(self);
    if (!region->applying_) region->changes_.touched(offset_of(start), offset_of(end));
  };
  // After GTK's own handlers: a change that a guard refuses is never seen.
  handlers_ = {
      g_signal_connect_after(buffer, "insert-text", G_CALLBACK(inserted), this),
      g_signal_connect_after(buffer, "delete-range", G_CALLBACK(deleted), this),
      g_signal_connect_after(buffer, "insert-paintable", G_CALLBACK(object_inserted), this),
      g_signal_connect_after(buffer, "insert-child-anchor", G_CALLBACK(object_inserted), this),
      g_signal_connect_after(buffer, "apply-tag", G_CALLBACK(tagged), this),
      g_signal_connect_after(buffer, "remove-tag", G_CALLBACK(tagged), this),
  };
}

StyledRegion::~StyledRegion() {
  // The handlers hold a bare pointer to this object, so they must go before it does, while the
  // buffer reference is still held.
  for (const gulong id : handlers_) g_signal_handler_disconnect(buffer_, id);
  release_buffer(buffer_);
}

// The count comes from the buffer's length against the last one seen. A deletion passes no
// expected count, since its range has already closed up when the handler runs.
void StyledRegion::text_changed(std::int32_t at_after, bool inserted, std::optional<std::int32_t> expected) {
  const std::int32_t length = gtk_text_buffer_get_char_count(buffer_);
  const std::int32_t count = inserted ? length - length_ : length_ - length;
  // Updated even while restyle is applying tags, or the next edit's count would include this one.
  length_ = length;
  // A change in length that is not this one's: some change went unseen.
  if (expected && *expected != count) styled_.reset();
  if (applying_) return;
  if (inserted)
    changes_.inserted(at_after - count, count);
  else
    changes_.deleted(at_after, count);
}

bool StyledRegion::known(std::int32_t start, std::int32_t end) const {
  if (!styled_ || length_ != gtk_text_buffer_get_char_count(buffer_)) return false;
  const std::int32_t delta = length_ - styled_->length;
  // Without a change both default to `end`, so the left test alone must cover the whole region.
  const std::int32_t cs = changes_.start.value_or(end), ce = changes_.end.value_or(end);
  // The region's characters outside the change must have been in the region
  // then, where the runs and the text were known.
  const bool left = start >= cs || (start >= styled_->start && std::min(cs, end) <= styled_->end);
  // If [10, 50) was styled and 3 characters went in at 20, delta is 3 and [10, 53) is known, but
  // [10, 54) is not, as 54 - 3 lies past 50.
  const bool right = changes_.empty() || end <= ce ||
                     (std::max(ce, start) - delta >= styled_->start && end - delta <= styled_->end);
  return left && right;
}

std::string StyledRegion::text(std::int32_t start, std::int32_t end) const {
  if (!known(start, end)) return buffer_text(buffer_, start, end);
  const std::string_view then = styled_->text;
  const bool ascii = styled_->ascii;
  const std::int32_t s0 = styled_->start, delta = length_ - styled_->length;
  auto old_bytes = [&](std::int32_t from, std::int32_t to) {
    if (from >= to) return std::string_view();
    const std::size_t a = byte_of_char(then, from - s0, ascii);
    return then.substr(a, byte_of_char(then, to - s0, ascii) - a);
  };
  if (changes_.empty()) return std::string(old_bytes(start, end));
  // Three pieces in order: recorded text before the change, the change from the buffer, recorded
  // text after it. A piece outside the region has from >= to and comes out empty.
  const std::int32_t cs = *changes_.start, ce = *changes_.end;
  std::string out(old_bytes(start, std::min(cs, end)));
  out += buffer_text(buffer_, std::max(start, cs), std::min(end, ce));
  out += old_bytes(std::max(ce, start) - delta, end - delta);
  return out;
}

std::vector<TagRun> StyledRegion::current_runs(std::int32_t start, std::int32_t end) const {
  if (!known(start, end)) return runs_in_buffer(buffer_, start, end);
  const std::int32_t delta = length_ - styled_->length;
  std::vector<TagRun> runs = runs_outside(styled_->runs, changes_, delta, start, end);
  if (!changes_.empty()) {
    const std::vector<TagRun> read = runs_in_buffer(buffer_, std::max(start, *changes_.start), std::min(end, *changes_.end));
    std::vector<TagRun> all;
    all.reserve(runs.size() + read.size());
    std::merge(runs.begin(), runs.end(), read.begin(), read.end(), std::back_inserter(all), run_less);
    runs = std::move(all);
  }
  // A run crossing an edge of the change arrives in separate pieces, from the record and from the
  // buffer.
  return join_runs(std::move(runs));
}

// `text` must be what the buffer holds in [start, end), since it is recorded unread; debug builds
// check it.
void StyledRegion::restyle(std::int32_t start, std::int32_t end, std::string text, std::vector<TagRun> wanted) {
  wanted = canonical_runs(std::move(wanted));
  std::vector<TagRun> current = current_runs(start, end);
#ifndef NDEBUG
  // What the region was taken to hold is what it holds.
  if (current != runs_in_buffer(buffer_, start, end) || text != buffer_text(buffer_, start, end))
    g_error("a restyled region's tags or text were not what they were taken to be");
#endif
  RunChanges changes = run_changes(current, wanted);
  // Keeps the tag signals raised by retag out of the change span.
  applying_ = true;
  retag(buffer_, std::move(changes.off), std::move(changes.on));
  applying_ = false;
  length_ = gtk_text_buffer_get_char_count(buffer_);
  // Must come before `text` is moved into the record.
  const bool ascii = is_ascii(text);
  styled_ = Styled{start, end, length_, std::move(text), ascii, std::move(wanted)};
  changes_ = {};
}

}  // namespace vesk
