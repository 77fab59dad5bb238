// A long buffer let go while idle is emptied a slice at a time, then freed;
// a short one is freed in one turn.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/style/tag_runs.hpp"

namespace vesk {
namespace {

// Idle turns until `buffer` is freed; -1 when it outlives 100,000 turns.
int turns_to_free(GtkTextBuffer* buffer) {
  bool freed = false;
  g_object_weak_ref(G_OBJECT(buffer), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &freed);
  release_buffer_later(buffer);
  int turns = 0;
  for (; !freed && turns < 100000; ++turns) g_main_context_iteration(nullptr, TRUE);
  return freed ? turns : -1;
}

TEST(ReleaseBufferLater, ALongBufferIsEmptiedInSlicesThenFreed) {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  GtkTextTag* bold = gtk_text_tag_new("bold");
  gtk_text_tag_table_add(table, bold);
  g_object_unref(bold);
  std::string line;
  for (int i = 0; i < 20; ++i) line += "word ";
  line += "\n";

  GtkTextBuffer* shorter = gtk_text_buffer_new(table);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(shorter, &end);
  gtk_text_buffer_insert_with_tags(shorter, &end, line.c_str(), -1, bold, nullptr);
  EXPECT_EQ(turns_to_free(shorter), 1);

  GtkTextBuffer* longer = gtk_text_buffer_new(table);
  for (int i = 0; i < 40000; ++i) {  // 4 MB, a tag on every other word
    gtk_text_buffer_get_end_iter(longer, &end);
    gtk_text_buffer_insert_with_tags(longer, &end, "word ", -1, bold, nullptr);
    gtk_text_buffer_get_end_iter(longer, &end);
    gtk_text_buffer_insert(longer, &end, line.c_str(), -1);
  }
  const int turns = turns_to_free(longer);
  EXPECT_GT(turns, 1);
  g_object_unref(table);
}

}  // namespace
}  // namespace vesk
