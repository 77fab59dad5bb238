// insert_tagged: the buffer it builds holds the same text and tags as
// inserting the text and applying every run in turn, also where it cuts
// crowded lines while it tags them; and a crowded note renders in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
  // Three runs a span: the paragraph goes on in a new line every third of MAX_RUNS_PER_LINE spans.
  std::string flowed = r.text;
  std::replace(flowed.begin(), flowed.end(), '\n', ' ');
  EXPECT_EQ(flowed, shown + " ");
  std::size_t lines = 0;
  for (std::size_t from = 0, nl; (nl = r.text.find('\n', from)) != std::string::npos; from = nl + 1, ++lines) {
    const std::string line = r.text.substr(from, nl - from);
    EXPECT_LE(static_cast<std::size_t>(std::count(line.begin(), line.end(), 'c')), MAX_RUNS_PER_LINE / 3 + 1);
  }
  EXPECT_GE(lines, 3 * 8000 / MAX_RUNS_PER_LINE);
  for (const int at : {0, 4 * 3999, 4 * 7999}) {
    const std::set<std::string> pad = r.tags_at(at), code = r.tags_at(at + 1);
    EXPECT_TRUE(pad.count("code") && pad.count("pad")) << at;
    EXPECT_TRUE(code.count("code") && !code.count("pad")) << at;
    EXPECT_TRUE(r.tags_at(at + 2).count("pad")) << at;
  }
  EXPECT_EQ(r.tags_at(3), (std::set<std::string>{"body"}));
  EXPECT_EQ(r.tags_at(4 * 8000 - 1), (std::set<std::string>{"body"}));
}

// retag: the same as taking each `off` run away, then applying each `on`
// run, on text already in the buffer, whether or not its lines get cut.
TEST(Retag, SameAsTakingOffAndApplyingEachRun) {
  std::mt19937 random(23);
  const std::vector<std::string> pieces = {"ab", " ", "é", "漢字", "\n", "\r\n", "\u2029", "x"};
  for (int round = 0; round < 8; ++round) {
    std::string text;
    for (int i = 0; i < (round % 2 ? 40 : 3000); ++i) text += pieces[random() % (round % 4 < 2 ? 4 : pieces.size())];
    const int chars = static_cast<int>(g_utf8_strlen(text.data(), -1));
    auto spans = [&](int count) {
      std::vector<Span> out;
      for (int i = 0; i < count; ++i) {
        const int start = static_cast<int>(random() % static_cast<unsigned>(chars + 1));
        out.push_back({static_cast<int>(random() % 4), start,
                       std::min(chars, start + static_cast<int>(random() % (i % 10 == 0 ? 300 : 5)))});
      }
      return out;
    };
    const std::vector<Span> first = spans(round % 2 ? 10 : 1500), off = spans(round % 2 ? 10 : 800),
                            on = spans(round % 2 ? 10 : 1500);
    Buffer plain, tagged;
    for (Buffer* b : {&plain, &tagged}) {
      GtkTextIter end;
      gtk_text_buffer_get_end_iter(b->buffer, &end);
      gtk_text_buffer_insert(b->buffer, &end, text.data(), -1);
      for (const Span& r : first) {
        GtkTextIter x, y;
        gtk_text_buffer_get_iter_at_offset(b->buffer, &x, r.start);
        gtk_text_buffer_get_iter_at_offset(b->buffer, &y, r.end);
        gtk_text_buffer_apply_tag(b->buffer, b->tag(r.tag), &x, &y);
      }
    }
    // Marks keep their places through the cuts, whatever their gravity.
    GtkTextIter middle;
    gtk_text_buffer_get_iter_at_offset(tagged.buffer, &middle, chars / 2);
    GtkTextMark* left = gtk_text_buffer_create_mark(tagged.buffer, nullptr, &middle, TRUE);
    GtkTextMark* right = gtk_text_buffer_create_mark(tagged.buffer, nullptr, &middle, FALSE);
    for (const Span& r : off) {
      GtkTextIter x, y;
      gtk_text_buffer_get_iter_at_offset(plain.buffer, &x, r.start);
      gtk_text_buffer_get_iter_at_offset(plain.buffer, &y, r.end);
      gtk_text_buffer_remove_tag(plain.buffer, plain.tag(r.tag), &x, &y);
    }
    for (const Span& r : on) {
      GtkTextIter x, y;
      gtk_text_buffer_get_iter_at_offset(plain.buffer, &x, r.start);
      gtk_text_buffer_get_iter_at_offset(plain.buffer, &y, r.end);
      gtk_text_buffer_apply_tag(plain.buffer, plain.tag(r.tag), &x, &y);
    }
    auto runs = [&](const std::vector<Span>& list) {
      std::vector<TagRun> out;
      for (const Span& r : list) out.push_back({tagged.tag(r.tag), r.start, r.end});
      return out;
    };
    retag(tagged.buffer, runs(off), runs(on));
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(tagged.text(), plain.text());
    EXPECT_EQ(tagged.masks(), plain.masks());
    EXPECT_EQ(gtk_text_buffer_get_line_count(tagged.buffer), gtk_text_buffer_get_line_count(plain.buffer));
    for (GtkTextMark* mark : {left, right}) {
      GtkTextIter at;
      gtk_text_buffer_get_iter_at_mark(tagged.buffer, &at, mark);
      EXPECT_EQ(gtk_text_iter_get_offset(&at), chars / 2);
    }
  }
}

// Text put in amid tagged text carries its own runs only.
TEST(InsertTaggedAt, TakesNoTagsFromAround) {
  Buffer b;
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(b.buffer, &end);
  gtk_text_buffer_insert_with_tags(b.buffer, &end, "one\ntwo\n", -1, b.tag(0), nullptr);
  std::string crowded;
  std::vector<TagRun> runs;
  for (int i = 0; i < 200; ++i) {
    crowded += "ab";
    runs.push_back({b.tag(1), 2 * i + 4, 2 * i + 5});
  }
  insert_tagged_at(b.buffer, 4, crowded + "\n", runs);
  EXPECT_EQ(b.text(), "one\n" + crowded + "\ntwo\n");
  const std::vector<int> masks = b.masks();
  EXPECT_EQ(masks[0], 1);
  EXPECT_EQ(masks[4], 2);
  EXPECT_EQ(masks[5], 0);
  EXPECT_EQ(masks[4 + 399], 0);
  EXPECT_EQ(masks[4 + 401], 1);  // "two"
  EXPECT_EQ(gtk_text_buffer_get_line_count(b.buffer), 4);
}

// Bounded by the test program's time-out only, like the render above: the
// tags of a crowded line taken off and put on one by one.
TEST(Retag, ManyRunsOnOneLine) {
  Buffer b;
  std::string line;
  std::vector<TagRun> off, on;
  for (int i = 0; i < 8000; ++i) {
    line += "[[n]] ";
    off.push_back({b.tag(0), 6 * i, 6 * i + 5});
    on.push_back({b.tag(1), 6 * i, 6 * i + 5});
  }
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(b.buffer, &end);
  insert_tagged(b.buffer, line + "\n", off);
  retag(b.buffer, off, on);
  EXPECT_EQ(b.text(), line + "\n");
  for (const int at : {0, 6 * 4000 + 4, 6 * 7999}) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(b.buffer, &it, at);
    EXPECT_FALSE(gtk_text_iter_has_tag(&it, b.tag(0))) << at;
    EXPECT_TRUE(gtk_text_iter_has_tag(&it, b.tag(1))) << at;
  }
  EXPECT_EQ(gtk_text_buffer_get_line_count(b.buffer), 2);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// limit_runs_per_line keeps the first runs of each line by start, in the
// order given, whatever ends the line.
TEST(LimitRunsPerLine, KeepsTheFirstRunsOfEachLine) {
  GtkTextTag* const a = reinterpret_cast<GtkTextTag*>(1);
  GtkTextTag* const b = reinterpret_cast<GtkTextTag*>(2);
  struct Case {
    const char* text;
    int32_t base;
    std::vector<TagRun> runs;
    std::vector<TagRun> kept;
  };
  const Case cases[] = {
      // Over the limit on the first line, not on the second.
      {"abcdef\ngh", 0, {{a, 0, 1}, {a, 1, 2}, {b, 2, 3}, {a, 7, 8}}, {{a, 0, 1}, {a, 1, 2}, {a, 7, 8}}},
      // Kept by where they start, not by their order in the list.
      {"abcdef", 0, {{a, 4, 5}, {b, 0, 6}, {a, 2, 3}}, {{b, 0, 6}, {a, 2, 3}}},
      // A run on a line's break counts on that line; "\r\n" is one break, a lone "\r" and U+2029 are too.
      {"ab\r\ncd\ref\u2029gh", 0, {{a, 0, 1}, {a, 1, 2}, {a, 3, 4}, {a, 4, 5}, {a, 5, 6}, {a, 7, 8}, {a, 9, 10}},
       {{a, 0, 1}, {a, 1, 2}, {a, 4, 5}, {a, 5, 6}, {a, 7, 8}, {a, 9, 10}}},
      // Offsets count characters from `base`; runs starting together keep their order.
      {"é\néé", 10, {{a, 10, 11}, {a, 12, 13}, {a, 13, 14}, {b, 12, 14}}, {{a, 10, 11}, {a, 12, 13}, {b, 12, 14}}},
  };
  for (const Case& c : cases) {
    std::vector<TagRun> runs = c.runs;
    limit_runs_per_line(runs, c.text, c.base, 2);
    ASSERT_EQ(runs.size(), c.kept.size()) << c.text;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].tag, c.kept[i].tag) << c.text << " #" << i;
      EXPECT_EQ(runs[i].start, c.kept[i].start) << c.text << " #" << i;
      EXPECT_EQ(runs[i].end, c.kept[i].end) << c.text << " #" << i;
    }
  }
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Which characters of [0, chars) each of `tags` covers, runs taken one by one.
std::vector<std::vector<char>> coverage(const std::vector<TagRun>& runs, const std::vector<GtkTextTag*>& tags,
                                        int chars) {
  std::vector<std::vector<char>> out(tags.size(), std::vector<char>(static_cast<std::size_t>(chars), 0));
  for (const TagRun& r : runs) {
    const auto t = static_cast<std::size_t>(std::find(tags.begin(), tags.end(), r.tag) - tags.begin());
    for (int i = std::max(0, r.start); i < std::min(chars, r.end); ++i) out[t][static_cast<std::size_t>(i)] = 1;
  }
  return out;
}

std::vector<TagRun> random_runs(std::mt19937& random, const std::vector<GtkTextTag*>& tags, int chars, int count) {
  std::vector<TagRun> runs;
  for (int i = 0; i < count; ++i) {
    const int start = static_cast<int>(random() % static_cast<unsigned>(chars + 1));
    const int length = static_cast<int>(random() % (i % 7 == 0 ? 40u : 4u));
    runs.push_back({tags[random() % tags.size()], start, std::min(chars, start + length)});
  }
  return runs;
}

// canonical_runs: the same characters under each tag, as a buffer would hold
// them: sorted by tag and start, no two runs of a tag touching, none empty.
TEST(CanonicalRuns, HoldsTheSameCharactersOnceInOrder) {
  const std::vector<GtkTextTag*> tags = {reinterpret_cast<GtkTextTag*>(8), reinterpret_cast<GtkTextTag*>(16),
                                         reinterpret_cast<GtkTextTag*>(24)};
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int chars = 1 + static_cast<int>(random() % 200);
    std::vector<TagRun> runs = random_runs(random, tags, chars, round % 5 == 0 ? 3 : 300);
    if (round % 4 == 0) std::sort(runs.begin(), runs.end(), run_less);  // in order already
    const std::vector<TagRun> out = canonical_runs(runs);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(coverage(out, tags, chars), coverage(runs, tags, chars));
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_LT(out[i].start, out[i].end);
      if (i == 0) continue;
      EXPECT_TRUE(run_less(out[i - 1], out[i]));
      if (out[i - 1].tag == out[i].tag) {
        EXPECT_LT(out[i - 1].end, out[i].start);
      }
    }
  }
}

// What run_changes gives, put on a buffer styled one way, styles it the
// other; runs_in_buffer reads back what a buffer holds over any range.
TEST(RunChanges, TurnOneStylingIntoAnother) {
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    Buffer buffer, fresh;
    std::string text;
    // Even rounds: one long line, which retag cuts while it tags.
    for (int i = 0; i < 600; ++i) text += round % 2 == 0 || i % 9 ? (i % 5 ? "ab" : "é") : "\n";
    const int chars = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer.buffer, &end);
    gtk_text_buffer_insert(buffer.buffer, &end, text.c_str(), -1);
    std::vector<GtkTextTag*> tags;
    for (int t = 0; t < 4; ++t) tags.push_back(buffer.tag(t));
    const std::vector<TagRun> first = canonical_runs(random_runs(random, tags, chars, 400));
    retag(buffer.buffer, {}, first);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(runs_in_buffer(buffer.buffer, 0, chars), first);
    const int from = static_cast<int>(random() % static_cast<unsigned>(chars)), to = from + (chars - from) / 2;
    std::vector<TagRun> clipped;
    for (const TagRun& r : first) clipped.push_back({r.tag, std::max(r.start, from), std::min(r.end, to)});
    EXPECT_EQ(runs_in_buffer(buffer.buffer, from, to), canonical_runs(clipped));

    const std::vector<TagRun> second = canonical_runs(random_runs(random, tags, chars, 400));
    RunChanges changes = run_changes(first, second);
    retag(buffer.buffer, std::move(changes.off), std::move(changes.on));
    gtk_text_buffer_get_end_iter(fresh.buffer, &end);
    gtk_text_buffer_insert(fresh.buffer, &end, text.c_str(), -1);
    std::vector<TagRun> fresh_runs;
    for (const TagRun& r : second) fresh_runs.push_back({fresh.tag(static_cast<int>(
                                                             std::find(tags.begin(), tags.end(), r.tag) - tags.begin())),
                                                         r.start, r.end});
    retag(fresh.buffer, {}, fresh_runs);
    EXPECT_EQ(buffer.text(), text);
    EXPECT_EQ(buffer.masks(), fresh.masks());
  }
}

// A crowded line among others, runs in no order: the first of each line by
// start are kept, as one sort of them all would keep them.
TEST(LimitRunsPerLine, SameAsSortingThemAll) {
  std::mt19937 random(5);
  GtkTextTag* const tag = reinterpret_cast<GtkTextTag*>(8);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 500 == 0 ? "\n" : i % 97 == 0 ? "é" : "a";
  const int chars = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
  std::vector<TagRun> runs = random_runs(random, {tag}, chars, 2000);
  for (TagRun& r : runs) r.end = r.start + 1 + static_cast<int>(random() % 3);
  std::vector<int> breaks;  // characters of each "\n"
  for (int i = 0, c = 0; i < static_cast<int>(text.size()); ++i) {
    if ((static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) & 0xC0) == 0x80) continue;
    if (text[static_cast<std::size_t>(i)] == '\n') breaks.push_back(c);
    ++c;
  }
  auto line = [&](int32_t at) {  // a run on a line's break counts on that line
    return std::count_if(breaks.begin(), breaks.end(), [at](int b) { return b < at; });
  };
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::make_pair(line(runs[a].start), runs[a].start) < std::make_pair(line(runs[b].start), runs[b].start);
  });
  std::vector<char> keep(runs.size(), 1);
  std::map<long, std::size_t> seen;
  for (std::size_t i : order)
    if (++seen[line(runs[i].start)] > 100) keep[i] = 0;
  std::vector<TagRun> expected;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (keep[i]) expected.push_back(runs[i]);
  limit_runs_per_line(runs, text, 0, 100);
  EXPECT_EQ(runs, expected);
  EXPECT_LT(runs.size(), 2000u);
}

}  // namespace
}  // namespace vesk
