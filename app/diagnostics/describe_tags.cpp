/*
 * Finds the first exact, case-sensitive match of a text in the view's buffer and lists the tags on
 * its first character, lowest priority first.
 */
#include "app/diagnostics/describe_tags.hpp"

namespace vesk {

std::string describe_tags_at(VeskView* view, const TagSet& tags, std::string_view text) {
  const std::string needle(text);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start, match;
  gtk_text_buffer_get_start_iter(buffer, &start);
  if (!gtk_text_iter_forward_search(&start, needle.c_str(), GtkTextSearchFlags(0), &match, nullptr, nullptr))
    return "\u201c" + needle + "\u201d not found";
  std::string names;
  GSList* list = gtk_text_iter_get_tags(&match);  // lowest priority first
  for (GSList* t = list; t; t = t->next) {
    // Stays "?" for a tag that the TagSet doesn't hold. Table tags have no name of their own here
    // and are shown by index, such as table:0.
    std::string name = "?";
    for (const auto& [n, ref] : tags.by_name)
      if (ref.get() == t->data) name = n;
    for (std::size_t i = 0; i < tags.table_tags.size(); ++i)
      if (tags.table_tags[i].text_tag.get() == t->data) name = "table:" + std::to_string(i);
    names += (names.empty() ? "" : " ") + name;
  }
  g_slist_free(list);
  return "\u201c" + needle + "\u201d: " + names;
}

}  // namespace vesk
