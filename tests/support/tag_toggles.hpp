// A buffer's tag toggles in order, for comparing two buffers' styling. Header
// only: the programs without GTK share test_support.cpp.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vesk::test {

// Each toggle as offset, on or off, and tag; one walk over the toggles, so it
// stays linear on crowded lines.
inline std::vector<std::string> tag_toggles(GtkTextBuffer* b) {
  std::vector<std::string> out;
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(b, &it);
  do {
    for (const gboolean on : std::initializer_list<gboolean>{FALSE, TRUE}) {
      GSList* tags = gtk_text_iter_get_toggled_tags(&it, on);
      std::vector<std::uintptr_t> ids;
      for (GSList* t = tags; t; t = t->next) ids.push_back(reinterpret_cast<std::uintptr_t>(t->data));
      g_slist_free(tags);
      std::sort(ids.begin(), ids.end());
      for (const auto id : ids)
        out.push_back(std::to_string(gtk_text_iter_get_offset(&it)) + (on ? "+" : "-") + std::to_string(id));
    }
  } while (gtk_text_iter_forward_to_tag_toggle(&it, nullptr));
  return out;
}

}  // namespace vesk::test
