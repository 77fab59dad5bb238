// insert_tagged: the buffer it builds holds the same text and tags as
// inserting the text and applying every run in turn, also where it cuts
// crowded lines while it tags them; and a crowded note renders in full.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/style/tag_runs.hpp"
#include "app/render/render_fixture.hpp"

namespace vesk {
namespace {

struct Buffer {
  GtkTextTagTable* table = gtk_text_tag_table_new();
  GtkTextBuffer* buffer;
  Buffer() {
    for (int i = 0; i < 4; ++i) gtk_text_tag_table_add(table, gtk_text_tag_new(nullptr));
    buffer = gtk_text_buffer_new(table);
  }
  ~Buffer() {
    g_object_unref(buffer);
    g_object_unref(table);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  GtkTextTag* tag(int i) const {
    std::vector<GtkTextTag*> all;
    gtk_text_tag_table_foreach(
        table, [](GtkTextTag* t, gpointer data) { static_cast<std::vector<GtkTextTag*>*>(data)->push_back(t); },
        &all);
    std::sort(all.begin(), all.end(), [](GtkTextTag* a, GtkTextTag* b) {
      return gtk_text_tag_get_priority(a) < gtk_text_tag_get_priority(b);
    });
    return all[static_cast<std::size_t>(i)];
  }

  std::string text() const {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* t = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
    std::string s = t;
    g_free(t);
    return s;
  }

  // For every character, which of the four tags it carries, as a bit mask.
  std::vector<int> masks() const {
    std::vector<int> out;
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buffer, &it);
    do {
      int mask = 0;
      for (int i = 0; i < 4; ++i)
        if (gtk_text_iter_has_tag(&it, tag(i))) mask |= 1 << i;
      out.push_back(mask);
    } while (gtk_text_iter_forward_char(&it));
    return out;
  }
};

// Runs in terms of tag indexes, so that both buffers get the same ones.
struct Span {
  int tag, start, end;
};

void check_same(const std::string& before, const std::string& text, const std::vector<Span>& runs) {
  Buffer plain, tagged;
  const int base = static_cast<int>(g_utf8_strlen(before.data(), -1));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(plain.buffer, &end);
  gtk_text_buffer_insert(plain.buffer, &end, (before + text).data(), -1);
  std::vector<TagRun> tag_runs;
  for (const Span& r : runs) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(plain.buffer, &a, base + r.start);
    gtk_text_buffer_get_iter_at_offset(plain.buffer, &b, base + r.end);
    gtk_text_buffer_apply_tag(plain.buffer, plain.tag(r.tag), &a, &b);
    tag_runs.push_back({tagged.tag(r.tag), base + r.start, base + r.end});
  }
  gtk_text_buffer_get_end_iter(tagged.buffer, &end);
  gtk_text_buffer_insert(tagged.buffer, &end, before.data(), -1);
  insert_tagged(tagged.buffer, text, tag_runs);
  ASSERT_EQ(tagged.text(), plain.text());
  EXPECT_EQ(tagged.masks(), plain.masks());
  EXPECT_EQ(gtk_text_buffer_get_line_count(tagged.buffer), gtk_text_buffer_get_line_count(plain.buffer));
}

TEST(InsertTagged, SameAsApplyingEachRun) {
  std::mt19937 random(19);
  // Long lines of many runs (cut while tagged), short ones, every kind of
  // line end, characters of several bytes, runs across lines, nested runs,
  // runs that touch and empty ones.
  const std::vector<std::string> pieces = {"ab", " ", "é", "\u202f", "漢字", "\n", "\r\n", "\r", "\u2029", "x"};
  for (int round = 0; round < 12; ++round) {
    std::string text;
    const int pieces_count = round % 3 == 0 ? 40 : 3000;
    for (int i = 0; i < pieces_count; ++i) {
      const std::size_t pick = random() % (round % 2 ? pieces.size() : 5);  // even rounds: one long line
      text += pieces[pick];
    }
    const int chars = static_cast<int>(g_utf8_strlen(text.data(), -1));
    std::vector<Span> runs;
    const int count = round % 3 == 0 ? 20 : 2000;
    for (int i = 0; i < count; ++i) {
      const int start = static_cast<int>(random() % static_cast<unsigned>(chars + 1));
      const int length = static_cast<int>(random() % (i % 10 == 0 ? 300 : 4));
      runs.push_back({static_cast<int>(random() % 4), start, std::min(chars, start + length)});
    }
    SCOPED_TRACE("round " + std::to_string(round));
    check_same(round % 4 == 1 ? "before\nthe same line " : "", text, runs);
  }
}

TEST(InsertTagged, EmptyTextAndNoRuns) {
  check_same("", "", {});
  check_same("x", "", {});
  check_same("", "plain\ntext", {});
}

// Bounded by the test program's time-out only: applied one by one, the tags
// of one crowded line cost the square of their number.
TEST(InsertTagged, ManyCodeSpansOnOneLine) {
  std::string note;
  for (int i = 0; i < 8000; ++i) note += "`c` ";
  test::Rendered r(note + "\n");
  std::string shown;
  for (int i = 0; i < 8000; ++i) shown += "\u202fc\u202f ";
  shown.pop_back();
  EXPECT_EQ(r.text, shown + "\n");
  for (const int at : {0, 4 * 3999, 4 * 7999}) {
    EXPECT_EQ(r.tags_at(at), (std::set<std::string>{"body", "gap", "code", "pad"})) << at;
    EXPECT_EQ(r.tags_at(at + 1), (std::set<std::string>{"body", "gap", "code"})) << at;
    EXPECT_EQ(r.tags_at(at + 2), (std::set<std::string>{"body", "gap", "code", "pad"})) << at;
  }
  EXPECT_EQ(r.tags_at(3), (std::set<std::string>{"body", "gap"}));
  EXPECT_EQ(r.tags_at(4 * 8000 - 1), (std::set<std::string>{"body"}));
  EXPECT_EQ(gtk_text_buffer_get_line_count(r.buffer), 2);
}

}  // namespace
}  // namespace vesk
