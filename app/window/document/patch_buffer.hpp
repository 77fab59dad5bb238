// Re-rendering the same note: only the lines that changed are replaced in the
// view's buffer, tags included, so nothing flickers and the scroll position stays.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>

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

}  // namespace vesk
