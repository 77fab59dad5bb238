// Re-rendering the same note: only the lines that changed are replaced in the
// view's buffer, tags included, so nothing flickers and the scroll position stays.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "app/gobj.hpp"

namespace vesk {

struct PatchRange {
  int start = 0;       // first replaced character (a line start)
  int old_end = 0;     // end of the replaced range in the old buffer
  int new_end = 0;     // end of the inserted range in the new buffer
};

// Makes `old_buffer` equal to `new_buffer` in text and tags by replacing the
// changed lines, after taking the `transient` tags (find matches, locks) off
// the old buffer; returns what was replaced.
PatchRange patch_buffer(GtkTextBuffer* old_buffer, GtkTextBuffer* new_buffer,
                        std::initializer_list<GtkTextTag*> transient = {});

// The same, worked out a slice at a time: comparing a long note's buffers
// reads both texts, walks every tag toggle of both, and keys every line
// between the first and the last difference. A change to the old buffer meanwhile
// starts the comparison again; the new one must not change.
class BufferPatch {
 public:
  BufferPatch(GtkTextBuffer* old_buffer, GtkTextBuffer* new_buffer, std::vector<GtkTextTag*> transient);
  ~BufferPatch();
  BufferPatch(const BufferPatch&) = delete;
  BufferPatch& operator=(const BufferPatch&) = delete;

  // Compares on until `deadline_us` (monotonic clock); true once all is compared.
  bool step(std::int64_t deadline_us);
  // Compares the rest, then replaces the changed lines.
  PatchRange apply();

 private:
  struct PrefixWalk;
  struct SuffixWalk;
  struct LineKeys;
  enum class Stage { Ends, Head, Tail, Prefix, Suffix, Lines, Done };
  Ref<GtkTextBuffer> old_, new_;
  std::vector<GtkTextTag*> transient_;
  std::vector<gulong> handlers_;
  Stage stage_ = Stage::Ends;
  int old_len_ = 0, new_len_ = 0, p_ = 0, s_ = 0;
  std::unique_ptr<PrefixWalk> prefix_walk_;
  std::unique_ptr<SuffixWalk> suffix_walk_;
  std::unique_ptr<LineKeys> line_keys_;
};

}  // namespace vesk
