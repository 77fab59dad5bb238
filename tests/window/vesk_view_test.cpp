#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "app/view/vesk_view.hpp"

namespace vesk {
namespace {

class VeskViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    view = VESK_VIEW(g_object_ref_sink(new_vesk_view()));
    buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, "first\nsecond\nthird\n", -1);
    hidden = gtk_text_buffer_create_tag(buffer, "hidden", "invisible", TRUE, nullptr);
  }
  void TearDown() override { g_object_unref(view); }

  void hide(int from, int to) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
    gtk_text_buffer_apply_tag(buffer, hidden, &a, &b);
  }

  VeskView* view = nullptr;
  GtkTextBuffer* buffer = nullptr;
  GtkTextTag* hidden = nullptr;
};

TEST_F(VeskViewTest, InstallRegionsResetsTheSelection) {
  auto& p = view_private(view);
  EXPECT_EQ(p.palette.accent.alpha, 1.0f);  // opaque black until a palette is set
  install_regions(view, {}, {}, {});
  EXPECT_FALSE(p.selected);
  install_regions(view, {}, {{0, 5}, {6, 12}, {13, 18}}, {{0, false}});
  select_block(view, 7);
  EXPECT_EQ(p.selected, 2u);  // clamped
  install_regions(view, {Decoration{{}, {DecorationKind::Callout{"red"}}, 0, 5}}, {{0, 5}, {6, 12}}, {});
  EXPECT_EQ(p.selected, 0u);
  EXPECT_EQ(p.blocks.size(), 2u);
  EXPECT_EQ(p.decorations.size(), 1u);
  EXPECT_TRUE(p.tasks.empty());
  EXPECT_EQ(block_position_text(view, 1), " \u00b7 2/2");
}

TEST_F(VeskViewTest, BlockLookupAndMarkGravity) {
  install_regions(view, {}, {{0, 6}, {6, 12}, {13, 13}}, {});
  EXPECT_EQ(block_at_offset(view, 6), 0u);  // shared boundary: the earlier block
  EXPECT_EQ(block_at_offset(view, 13), 2u);
  EXPECT_FALSE(block_at_offset(view, 17));
  EXPECT_FALSE(block_iters(view, 3));

  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, 6);
  gtk_text_buffer_insert(buffer, &at, "XY", 2);  // at block 1's start and block 0's end
  auto b0 = block_iters(view, 0), b1 = block_iters(view, 1);
  ASSERT_TRUE(b0 && b1);
  EXPECT_EQ(gtk_text_iter_get_offset(&b0->second), 8);  // end mark, right gravity: grows
  EXPECT_EQ(gtk_text_iter_get_offset(&b1->first), 6);   // start mark, left gravity: text inside
}

TEST_F(VeskViewTest, EmptyBlocksHoldNoOffset) {
  // An empty block at the buffer's start ends at -1, which GTK would read as the end.
  install_regions(view, {}, {{0, -1}, {0, 5}, {6, 5}, {6, 12}}, {});
  EXPECT_EQ(block_at_offset(view, 0), 1u);
  EXPECT_EQ(block_at_offset(view, 6), 3u);
  EXPECT_EQ(block_at_offset(view, 17), std::nullopt);
  auto empty = block_iters(view, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(gtk_text_iter_get_offset(&empty->second), 0);
}

// Regions follow the text as it changes, as marks of their gravity would;
// a change a guard refuses moves none of them.
TEST_F(VeskViewTest, RegionsFollowTheTextAsItChanges) {
  install_regions(view, {Decoration{{6, 9}, {DecorationKind::Callout{"red"}}, 6, 12}}, {{0, 5}, {6, 12}, {13, 18}},
                  {{13, false}});
  auto& p = view_private(view);
  auto offsets = [&] {
    return std::vector<int>{p.blocks[0].first.offset, p.blocks[0].second.offset, p.blocks[1].first.offset,
                            p.blocks[1].second.offset, p.blocks[2].first.offset, p.blocks[2].second.offset,
                            p.decorations[0].start.offset, p.decorations[0].end.offset,
                            p.decorations[0].line_starts[1].offset, p.tasks[0].first.offset};
  };
  GtkTextIter a, b;
  // Across block 1's start.
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 3);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, 8);
  gtk_text_buffer_delete(buffer, &a, &b);
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  char* text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
  EXPECT_STREQ(text, "fircond\nthird\n");
  g_free(text);
  EXPECT_EQ(offsets(), (std::vector<int>{0, 3, 3, 7, 8, 13, 3, 7, 4, 8}));
  EXPECT_EQ(block_at_offset(view, 4), 1u);
  // At block 2's start (left gravity: the text goes in it) and at the callout's end (right: inside).
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 8);
  gtk_text_buffer_insert(buffer, &a, "\u00e9t\u00e9", -1);  // three characters in five bytes
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 7);
  gtk_text_buffer_insert(buffer, &a, "!", -1);
  EXPECT_EQ(offsets(), (std::vector<int>{0, 3, 3, 8, 9, 17, 3, 8, 4, 12}));
  auto b2 = block_iters(view, 2);
  ASSERT_TRUE(b2);
  EXPECT_EQ(gtk_text_iter_get_char(&b2->first), static_cast<gunichar>(0xe9));
  // Refused by a handler that runs first, as the edit guards do.
  const gulong refuse_insert = g_signal_connect(buffer, "insert-text", G_CALLBACK(+[](GtkTextBuffer* b, GtkTextIter*, char*, int) {
    g_signal_stop_emission_by_name(b, "insert-text");
  }), nullptr);
  const gulong refuse_delete = g_signal_connect(buffer, "delete-range", G_CALLBACK(+[](GtkTextBuffer* b, GtkTextIter*, GtkTextIter*) {
    g_signal_stop_emission_by_name(b, "delete-range");
  }), nullptr);
  gtk_text_buffer_get_start_iter(buffer, &a);
  gtk_text_buffer_insert(buffer, &a, "refused", -1);
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 0);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, 2);
  gtk_text_buffer_delete(buffer, &a, &b);
  EXPECT_EQ(offsets(), (std::vector<int>{0, 3, 3, 8, 9, 17, 3, 8, 4, 12}));
  g_signal_handler_disconnect(buffer, refuse_insert);
  g_signal_handler_disconnect(buffer, refuse_delete);
  // A deletion after a refused one moves them by its own range only.
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 0);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, 1);
  gtk_text_buffer_delete(buffer, &a, &b);
  EXPECT_EQ(offsets(), (std::vector<int>{0, 2, 2, 7, 8, 16, 2, 7, 3, 11}));
}

TEST_F(VeskViewTest, NextVisibleBlockSkipsHiddenBlocks) {
  install_regions(view, {}, {{0, 5}, {6, 12}, {13, 18}}, {});
  hide(6, 12);
  EXPECT_EQ(next_visible_block(view, true, 0), 2u);
  EXPECT_EQ(next_visible_block(view, false, 2), 0u);
  EXPECT_FALSE(next_visible_block(view, true, 2));
  EXPECT_FALSE(next_visible_block(view, false, 0));
  hide(0, 5);
  EXPECT_FALSE(next_visible_block(view, false, 2));
}

TEST_F(VeskViewTest, ScrollMarkIsReused) {
  GtkTextIter a, b;
  gtk_text_buffer_get_iter_at_offset(buffer, &a, 2);
  gtk_text_buffer_get_iter_at_offset(buffer, &b, 9);
  MarkRef first = set_scroll_mark(buffer, &a);
  MarkRef second = set_scroll_mark(buffer, &b);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_TRUE(gtk_text_mark_get_left_gravity(first.get()));
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_mark(buffer, &at, second.get());
  EXPECT_EQ(gtk_text_iter_get_offset(&at), 9);
}

TEST_F(VeskViewTest, RegionsOfAnEarlierBufferAreOnlyReleased) {
  install_regions(view, {}, {{0, 5}}, {{0, true}});
  GtkTextBuffer* other = gtk_text_buffer_new(nullptr);
  gtk_text_buffer_set_text(other, "new text\n", -1);
  gtk_text_view_set_buffer(GTK_TEXT_VIEW(view), other);
  g_object_unref(other);
  install_regions(view, {}, {{0, 3}}, {});
  auto b = block_iters(view, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(gtk_text_iter_get_buffer(&b->first), other);
}

// The window takes the reader's place when a new width is allocated, while
// the lines still have the heights of the old one; a new height alone, or the
// first allocation, is no width change.
TEST_F(VeskViewTest, ANewWidthIsAnnouncedBeforeItIsLaidOut) {
  std::vector<int> widths_then;
  view_private(view).width_will_change = [&] {
    GdkRectangle vis;
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(view), &vis);
    widths_then.push_back(vis.width);
  };
  auto allocate = [&](int width, int height) {
    int minimum = 0, natural = 0;
    gtk_widget_measure(GTK_WIDGET(view), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(GTK_WIDGET(view), GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    gtk_widget_allocate(GTK_WIDGET(view), width, height, -1, nullptr);
  };
  allocate(600, 400);
  allocate(600, 300);
  EXPECT_TRUE(widths_then.empty());
  allocate(450, 300);
  EXPECT_EQ(widths_then, std::vector<int>{600});  // announced while the old width was still laid out
  allocate(450, 300);
  EXPECT_EQ(widths_then.size(), 1u);
}

}  // namespace
}  // namespace vesk
