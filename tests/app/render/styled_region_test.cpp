// Restyling edited source by the tags that differ: the changes followed in a
// buffer, the runs known outside them, and a region restyled over a sequence
// of edits holding the same tags as the same text styled afresh.
#include "app/render/styled_region.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render_fixture.hpp"
#include "support/tag_toggles.hpp"

namespace vesk {
namespace {

// Characters carry the place they had; new or retagged ones carry -1. Every
// character outside the span must still be the one the span says it is.
TEST(ChangeSpan, CharactersOutsideItAreTheOnesOfBefore) {
  std::mt19937 random(3);
  for (int round = 0; round < 400; ++round) {
    const int before = static_cast<int>(random() % 30);
    std::vector<int> chars(static_cast<std::size_t>(before));
    for (int i = 0; i < before; ++i) chars[static_cast<std::size_t>(i)] = i;
    ChangeSpan span;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const auto size = static_cast<int>(chars.size());
      const int at = static_cast<int>(random() % static_cast<unsigned>(size + 1));
      const int count = std::min(static_cast<int>(random() % 4), size - at);
      switch (random() % 3) {
        case 0:
          chars.insert(chars.begin() + at, static_cast<std::size_t>(count), -1);
          span.inserted(at, count);
          break;
        case 1:
          chars.erase(chars.begin() + at, chars.begin() + at + count);
          span.deleted(at, count);
          break;
        default:
          for (int i = at; i < at + count; ++i) chars[static_cast<std::size_t>(i)] = -1;
          span.touched(at, at + count);
      }
    }
    const auto size = static_cast<int>(chars.size());
    const int delta = size - before;
    SCOPED_TRACE("round " + std::to_string(round));
    if (span.empty()) {
      for (int p = 0; p < size; ++p) EXPECT_EQ(chars[static_cast<std::size_t>(p)], p);
      continue;
    }
    ASSERT_LE(0, *span.start);
    ASSERT_LE(*span.start, *span.end);
    ASSERT_LE(*span.end, size);
    for (int p = 0; p < *span.start; ++p) EXPECT_EQ(chars[static_cast<std::size_t>(p)], p);
    for (int p = *span.end; p < size; ++p) EXPECT_EQ(chars[static_cast<std::size_t>(p)], p - delta);
  }
}

TEST(ChangeSpan, FollowsEditsInOrder) {
  ChangeSpan span;
  span.inserted(5, 2);  // [5, 7)
  EXPECT_EQ(span.start, 5);
  EXPECT_EQ(span.end, 7);
  span.deleted(0, 3);  // moves it to [2, 4), and the characters from 0 on moved
  EXPECT_EQ(span.start, 0);
  EXPECT_EQ(span.end, 4);
  span.touched(10, 12);
  EXPECT_EQ(span.end, 12);
  span.touched(3, 3);  // nothing
  EXPECT_EQ(span.start, 0);
}

TEST(RunsOutside, CutAtTheChangeAndMovedPastIt) {
  GtkTextTag* const a = reinterpret_cast<GtkTextTag*>(8);
  GtkTextTag* const b = reinterpret_cast<GtkTextTag*>(16);
  struct Case {
    const char* what;
    std::vector<TagRun> before;
    ChangeSpan change;
    int32_t delta, from, to;
    std::vector<TagRun> expected;
  };
  const Case cases[] = {
      {"no change: cut to the range", {{a, 0, 10}, {b, 3, 4}}, {}, 0, 2, 8, {{a, 2, 8}, {b, 3, 4}}},
      {"one character typed inside a run", {{a, 0, 10}}, {4, 5}, 1, 0, 11, {{a, 0, 4}, {a, 5, 11}}},
      {"two deleted before a run", {{a, 0, 2}, {b, 6, 9}}, {1, 1}, -2, 0, 7, {{a, 0, 1}, {b, 4, 7}}},
      {"a run inside the change is gone", {{a, 4, 5}, {b, 0, 10}}, {3, 7}, 2, 0, 12, {{b, 0, 3}, {b, 7, 12}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs_outside(c.before, c.change, c.delta, c.from, c.to), c.expected) << c.what;
  }
}

// Markdown source in a buffer, restyled by a StyledRegion over the whole
// buffer after every few edits.
struct Source : test::Rendered {
  StyledRegion region{buffer};
  std::size_t tag_changes = 0;  // apply-tag and remove-tag signals seen

  explicit Source(const std::string& note) {
    insert(0, note);
    g_signal_connect(buffer, "apply-tag", G_CALLBACK(+[](GtkTextBuffer*, GtkTextTag*, GtkTextIter*, GtkTextIter*,
                                                         std::size_t* n) { ++*n; }),
                     &tag_changes);
    g_signal_connect(buffer, "remove-tag", G_CALLBACK(+[](GtkTextBuffer*, GtkTextTag*, GtkTextIter*, GtkTextIter*,
                                                          std::size_t* n) { ++*n; }),
                     &tag_changes);
  }
  int chars() const { return gtk_text_buffer_get_char_count(buffer); }
  void insert(int at, const std::string& piece) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(buffer, &it, at);
    gtk_text_buffer_insert(buffer, &it, piece.data(), static_cast<int>(piece.size()));
  }
  void erase(int from, int to) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
    gtk_text_buffer_delete(buffer, &a, &b);
  }
  void restyle() {
    std::string source = region.text(0, chars());
    StyleContext ctx = make_style_context(buffer, *tags, source, 0);
    ctx.colours = &region.colours;
    std::vector<TagRun> runs = source_style_runs(ctx);
    region.colours.next_round();
    region.restyle(0, chars(), std::move(source), std::move(runs));
  }
  std::string whole_text() const {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* t = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
    std::string out(t);
    g_free(t);
    return out;
  }
  // The same text styled in a new buffer on the same tags.
  std::vector<std::string> afresh() const {
    const std::string source = whole_text();
    GtkTextBuffer* fresh = gtk_text_buffer_new(table);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(fresh, &end);
    gtk_text_buffer_insert(fresh, &end, source.data(), static_cast<int>(source.size()));
    style_source(make_style_context(fresh, *tags, source, 0));
    std::vector<std::string> toggles = test::tag_toggles(fresh);
    release_buffer(fresh);
    return toggles;
  }
};

const char* const NOTE =
    "---\ntitle: x\n---\n# Title\n\nSome **bold** and *slanted* text, `code`, [[Link]] and #tag.\n\n"
    "- [ ] a task\n- item ==marked==\n\n> [!note] Callout\n> body <!-- hidden -->\n\n"
    "```python\ndef f(x):\n    return x * 2\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nThe end é.\n";

TEST(StyledRegion, SameTagsAsStylingAfreshOverEdits) {
  // Pieces that open and close what styles the rest: fences, emphasis,
  // comments, headings, quotes, lists, tables.
  const std::vector<std::string> pieces = {"x",  " ",  "**", "*",  "`",   "```",     "```python\n", "\n",
                                           "[[", "]]", "# ", "> ", "- ",  "==",      "é漢",         "<!-- ",
                                           " -->", "|", "\n\n", "---\n", "[!warning] ", "~~", "#t"};
  std::mt19937 random(17);
  Source s(NOTE);
  s.restyle();
  ASSERT_EQ(test::tag_toggles(s.buffer), s.afresh());
  GtkTextTag* foreign = lookup_tag(*s.tags, "match");
  for (int step = 0; step < 300; ++step) {
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const int at = static_cast<int>(random() % static_cast<unsigned>(s.chars() + 1));
      switch (random() % 7) {
        case 0:
        case 1: s.erase(at, std::min(s.chars(), at + 1 + static_cast<int>(random() % 6))); break;
        case 2: {
          // A tag put on by someone else: a restyle takes it off, as afresh.
          GtkTextIter a, b;
          gtk_text_buffer_get_iter_at_offset(s.buffer, &a, at);
          gtk_text_buffer_get_iter_at_offset(s.buffer, &b, at + 3);
          gtk_text_buffer_apply_tag(s.buffer, foreign, &a, &b);
          break;
        }
        default: s.insert(at, pieces[random() % pieces.size()]);
      }
    }
    s.restyle();
    SCOPED_TRACE("step " + std::to_string(step) + ": " + s.whole_text());
    ASSERT_EQ(test::tag_toggles(s.buffer), s.afresh());
  }
}

// A letter typed inside a paragraph changes the tags around it only: the
// rest of the note's runs stand where they stood.
TEST(StyledRegion, ALetterChangesOnlyTheTagsAroundIt) {
  std::string note;
  for (int i = 0; i < 200; ++i) note += NOTE;
  Source s(note);
  s.restyle();
  const auto byte = static_cast<gssize>(note.find("slanted", note.size() / 2) + 3);
  const int at = static_cast<int>(g_utf8_strlen(note.c_str(), byte));
  s.insert(at, "x");
  s.tag_changes = 0;
  s.restyle();
  EXPECT_EQ(s.tag_changes, 0u);  // inside an emphasis, whose tags the letter took
  s.insert(at, " **b** ");       // a new pair of marks: strong and faint change nearby
  s.tag_changes = 0;
  s.restyle();
  EXPECT_GT(s.tag_changes, 0u);
  EXPECT_LT(s.tag_changes, 20u);
  EXPECT_EQ(test::tag_toggles(s.buffer), s.afresh());
}

}  // namespace
}  // namespace vesk
