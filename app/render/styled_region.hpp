// Restyling an edited region by changing only the tags that differ: what the
// last restyle put on is kept, and the buffer's changes since are followed,
// so that the region's tags are known without walking them all again.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/render/live_style.hpp"
#include "app/style/tag_runs.hpp"

namespace vesk {

// Where a buffer changed since some moment, in characters of the buffer as
// it is now: [start, end) holds every character whose text or tags may have
// changed; the characters before `start` are those of that moment, and those
// from `end` on are that moment's, moved by the change in length.
struct ChangeSpan {
  std::optional<std::int32_t> start, end;  // both or neither

  bool empty() const { return !start; }
  void inserted(std::int32_t at, std::int32_t count);
  void deleted(std::int32_t at, std::int32_t count);
  void touched(std::int32_t from, std::int32_t to);  // tags changed there
};

// The canonical runs `before` (of the buffer at that moment) over the
// characters [from, to) of the buffer now that lie outside the change, at
// their places now; `delta` is the change in length. Sorted by run_less, cut
// at the change and at both ends, not joined again.
std::vector<TagRun> runs_outside(const std::vector<TagRun>& before, const ChangeSpan& change, std::int32_t delta,
                                 std::int32_t from, std::int32_t to);

// The styled region of one buffer. It follows the buffer's changes through
// signal handlers, which it removes when it goes.
class StyledRegion {
 public:
  explicit StyledRegion(GtkTextBuffer* buffer);
  ~StyledRegion();
  StyledRegion(const StyledRegion&) = delete;
  StyledRegion& operator=(const StyledRegion&) = delete;

  GtkTextBuffer* buffer() const { return buffer_; }

  // The text of the characters [start, end): read from the buffer only where
  // it changed since the last restyle (reading a tagged buffer's text costs
  // a walk over its toggles).
  std::string text(std::int32_t start, std::int32_t end) const;

  // Gives the characters [start, end), whose text is `text`, exactly the
  // tags of `wanted` (runs inside them, in any order): takes off and puts on
  // only the runs that differ from those the region holds. Crowded lines are
  // cut meanwhile (see retag): the caller keeps its handlers out.
  void restyle(std::int32_t start, std::int32_t end, std::string text, std::vector<TagRun> wanted);

  // The colours of the region's code blocks, kept for the next restyle.
  CodeColourMemo colours;

 private:
  struct Styled {
    std::int32_t start = 0, end = 0;  // the region, in the buffer of then
    std::int32_t length = 0;          // the buffer's length then
    std::string text;
    bool ascii = true;
    std::vector<TagRun> runs;
  };
  // Whether the last restyle and the changes since tell the characters
  // [start, end) outside the change.
  bool known(std::int32_t start, std::int32_t end) const;
  // The runs the region holds now: known from the last restyle and the
  // changes since where it can, read from the buffer elsewhere.
  std::vector<TagRun> current_runs(std::int32_t start, std::int32_t end) const;
  void text_changed(std::int32_t at_after, bool inserted, std::optional<std::int32_t> expected);

  GtkTextBuffer* buffer_;
  std::vector<gulong> handlers_;
  std::optional<Styled> styled_;
  ChangeSpan changes_;
  std::int32_t length_ = 0;  // the buffer's length as last seen
  bool applying_ = false;    // the region's own changes are not followed
};

}  // namespace vesk
