// Putting rendered text and its tags into a buffer in time linear in their
// size, however many styled pieces share one line.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk {

// One tag over the buffer characters [start, end).
struct TagRun {
  GtkTextTag* tag;
  int32_t start;
  int32_t end;

  bool operator==(const TagRun&) const = default;
};

// Pango lays a line out in time that grows with the square of its styled
// runs (for each run it walks the line's attributes from the start), so a
// line of tens of thousands of colours would hold the window for a minute.
// Past this many runs a line is not styled any further.
constexpr std::size_t MAX_RUNS_PER_LINE = 1000;
// Pango also lays a line out whole, in time that grows with its length: a
// paragraph's line longer than this goes on in a new one at its next space
// or line break (a piped log of equal lines reads as one hard-wrapped paragraph).
constexpr std::int32_t MAX_CHARS_PER_LINE = 10000;

// Keeps, of the runs that start on each line, the first `limit` by where they
// start (the others are dropped, the order of those kept stays). The lines
// are those of `text`, which stands at character offset `base`.
void limit_runs_per_line(std::vector<TagRun>& runs, std::string_view text, int32_t base,
                         std::size_t limit = MAX_RUNS_PER_LINE);

// Appends `text` to the buffer and applies `runs` (offsets in the buffer as
// it will be, `text` starting at its current end).
//
// GTK tidies a whole buffer line at every tag change, so tagging n pieces of
// one line costs n times the line. A line with many toggles therefore goes
// in cut into short lines by temporary line breaks, is tagged, and the breaks
// are taken out again pairwise (neighbours first, then pairs of pairs), each
// join costing the two halves: n log n instead of n squared.
void insert_tagged(GtkTextBuffer* buffer, std::string_view text, std::vector<TagRun> runs);
// The same with `text` going in at character offset `at`; it takes only the
// tags of `runs`, none of the text around it.
void insert_tagged_at(GtkTextBuffer* buffer, int32_t at, std::string_view text, std::vector<TagRun> runs);

// Takes the tags of `off` away from text already in the buffer, then puts
// those of `on` on, cutting the lines they touch the same way when crowded.
// The buffer's text is changed and restored meanwhile: handlers that guard
// or follow edits must let this pass.
void retag(GtkTextBuffer* buffer, std::vector<TagRun> off, std::vector<TagRun> on);

// Runs in the order a buffer holds them: by tag, then start; overlapping or
// touching runs of one tag joined, empty ones dropped.
std::vector<TagRun> canonical_runs(std::vector<TagRun> runs);
bool run_less(const TagRun& a, const TagRun& b);
// The joining step alone, for runs already sorted by run_less.
std::vector<TagRun> join_runs(std::vector<TagRun> runs);

// The runs of the buffer's tags over the characters [from, to), cut at both
// ends, in canonical order; only those of `only` when it is given. One walk
// over the toggles in between.
std::vector<TagRun> runs_in_buffer(GtkTextBuffer* buffer, int32_t from, int32_t to,
                                   const std::vector<GtkTextTag*>* only = nullptr);

// What turns the canonical runs `before` into the canonical runs `after`:
// the runs to take off and those to put on (for retag). Runs in both stay.
struct RunChanges {
  std::vector<TagRun> off;
  std::vector<TagRun> on;
};
RunChanges run_changes(const std::vector<TagRun>& before, const std::vector<TagRun>& after);

// Drops a reference to a buffer. When it is the last one, GTK takes every tag
// of the table off the buffer, walking from a line's start to each toggle it
// removes; crowded lines are first cut into short ones (the buffer's signal
// handlers disconnected), so that this too stays linear.
void release_buffer(GtkTextBuffer* buffer);
// The same once the main loop is idle (low priority): taking a large
// buffer's tags off costs tens of milliseconds, which need not hold up a frame.
void release_buffer_later(GtkTextBuffer* buffer);

}  // namespace vesk
