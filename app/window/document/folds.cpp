/*
 * Switches a callout between open and folded by tags on its body and title line, then swaps the
 * marker at the title's start. One character replaces one, so the offsets kept in the fold stay
 * valid for the next toggle.
 */
#include "app/window/document/folds.hpp"

namespace vesk {

void apply_fold(GtkTextBuffer* buffer, const TagSet& tags, const Fold& fold) {
  GtkTextIter body_a, body_b, title_a, title_b;
  gtk_text_buffer_get_iter_at_offset(buffer, &body_a, fold.body_start);
  gtk_text_buffer_get_iter_at_offset(buffer, &body_b, fold.body_end);
  gtk_text_buffer_get_iter_at_offset(buffer, &title_a, fold.title_offset);
  title_b = title_a;
  // From a line's end this call would run on to the end of the next line, so an iterator already
  // there stays put.
  if (!gtk_text_iter_ends_line(&title_b)) gtk_text_iter_forward_to_line_end(&title_b);
  // Only "hidden" is known to the tag table by name; the set has them all.
  GtkTextTag* hidden = lookup_tag(tags, "hidden");
  GtkTextTag* box_bottom = lookup_tag(tags, "box_bottom");
  if (fold.open) {
    gtk_text_buffer_remove_tag(buffer, hidden, &body_a, &body_b);
    gtk_text_buffer_remove_tag(buffer, box_bottom, &title_a, &title_b);
  } else {
    gtk_text_buffer_apply_tag(buffer, hidden, &body_a, &body_b);
    gtk_text_buffer_apply_tag(buffer, box_bottom, &title_a, &title_b);
  }
  // Replace the marker character, keeping its tags.
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, fold.title_offset);
  b = a;
  if (!gtk_text_iter_forward_char(&b)) return;
  // Read before the delete, which takes the character's tags with it; they are put back on the new
  // marker below. The list is ours to free, the tags are not.
  GSList* old_tags = gtk_text_iter_get_tags(&a);
  gtk_text_buffer_delete(buffer, &a, &b);
  const char* marker = fold.open ? "\u25be" : "\u25b8";
  GtkTextIter ins;
  gtk_text_buffer_get_iter_at_offset(buffer, &ins, fold.title_offset);
  gtk_text_buffer_insert(buffer, &ins, marker, -1);
  GtkTextIter ma, mb;
  gtk_text_buffer_get_iter_at_offset(buffer, &ma, fold.title_offset);
  gtk_text_buffer_get_iter_at_offset(buffer, &mb, fold.title_offset + 1);
  for (GSList* t = old_tags; t; t = t->next) gtk_text_buffer_apply_tag(buffer, GTK_TEXT_TAG(t->data), &ma, &mb);
  g_slist_free(old_tags);
}

}  // namespace vesk
