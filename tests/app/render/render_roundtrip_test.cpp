// Every block maps back to its note: over all CommonMark examples, our own
// parser example files, the demo vault and random mutations of them, each
// block's source range is valid, on character boundaries, and splicing its
// own text back gives the note byte for byte; task marks point at the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "app/edit/note_source.hpp"
#include "core/unicode.hpp"
#include "render_fixture.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

using test::Rendered;

// The Markdown of each example in a spec.txt-style file, whose examples write tabs as U+2192.
std::vector<std::string> spec_examples(const std::filesystem::path& path) {
  const std::string fence(32, '`');
  std::vector<std::string> out;
  std::string text = test::read_file(path);
  size_t pos = 0;
  while ((pos = text.find(fence + " example\n", pos)) != std::string::npos) {
    size_t start = text.find('\n', pos) + 1;
    size_t dot = text.find("\n.\n", start - 1);
    if (dot == std::string::npos) break;
    std::string md = text.substr(start, dot + 1 - start);
    if (dot + 1 == start) md.clear();
    for (size_t a; (a = md.find("\u2192")) != std::string::npos;) md.replace(a, 3, "\t");
    out.push_back(std::move(md));
    pos = dot;
  }
  return out;
}

std::vector<std::string> corpus() {
  std::vector<std::string> notes = spec_examples(test::source_dir() / "deps/node_modules/commonmark-spec/spec.txt");
  for (const auto& e : std::filesystem::directory_iterator(test::source_dir() / "tests/markdown/examples")) {
    for (std::string& md : spec_examples(e.path())) notes.push_back(std::move(md));
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(test::source_dir() / "demo")) {
    if (e.path().extension() == ".md") notes.push_back(test::read_file(e.path()));
  }
  for (const char* note : {
           "- a\n  - b\n    - c\n- d\n",
           "- [x] a %%c%%\n- [ ] b\n",
           "> [!FAQ]- Why\n> Because.\n> - x\n\nafter\n",
           "---\ntitle: t\ntags: [a]\n---\n# H\n",
           "%%a\n\n- b\n%%\n- c\n",
           "| a | b |\n|---|:-:|\n| **x** | [[y]] |\n",
           "a[^1]\n\n[^1]: - x\n  - y\n",
           "```\n%%x%%\n```\n%% y %%\n",
           "1. a\r\n2. b\r\n\r\n   c\r\n",
           "| a | b |\n| - | :- |\n| c |\n| d | e | f |\n> after\n",
           "| x<br>y | `a|b` |\n|---|--:|\n| ![i](p.png) ![[N]] [^f] <i>z</i> | ~~s~~ |\n\n[^f]: g\n",
           "- [ ] a\n  - [x] b\n    1. [X] c\n~~del~~ ~one~\n",
           "```js\nlet a = 1;\r\n```\n    indented\n***\n",
       }) {
    notes.emplace_back(note);
  }
  return notes;
}

bool on_boundary(const std::string& s, uint64_t i) {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

// Failures of one note, empty when it maps back.
std::string check(const std::string& note) {
  Rendered r(note);
  const int32_t chars = gtk_text_buffer_get_char_count(r.buffer);
  std::ostringstream why;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const Block& b : r.doc.blocks) {
    if (!(b.source_start <= b.source_end && b.source_end <= b.subtree_source_end &&
          b.subtree_source_end <= note.size())) {
      why << "bad range " << b.source_start << ".." << b.source_end << "/" << b.subtree_source_end << "; ";
      continue;
    }
    if (!on_boundary(note, b.source_start) || !on_boundary(note, b.source_end)) {
      why << "not on a boundary " << b.source_start << ".." << b.source_end << "; ";
    }
    if (!(b.buffer_start <= b.buffer_end + 1 && b.buffer_end <= b.subtree_buffer_end &&
          b.subtree_buffer_end < std::max(chars, b.buffer_start))) {
      why << "bad buffer range " << b.buffer_start << ".." << b.buffer_end << "/" << b.subtree_buffer_end << "; ";
    }
    std::string_view slice = std::string_view(note).substr(b.source_start, b.source_end - b.source_start);
    std::string_view body = slice;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    if (!body.empty() &&
        splice_block(note, b.source_start, b.source_end, body, slice.substr(body.size())) != note) {
      why << "splice " << b.source_start << ".." << b.source_end << "; ";
    }
    ranges.emplace_back(b.source_start, b.source_end);
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first < ranges[i - 1].second) why << "overlap at " << ranges[i].first << "; ";
  }
  for (const TaskMark& t : r.doc.tasks) {
    if (t.source_offset == 0 || t.source_offset + 1 >= note.size() || note[t.source_offset - 1] != '[' ||
        note[t.source_offset + 1] != ']') {
      why << "task at " << t.source_offset << "; ";
    }
  }
  return why.str();
}

TEST(RenderRoundTrip, EveryBlockMapsBack) {
  std::vector<std::string> notes = corpus();
  ASSERT_GT(notes.size(), 652u);
  int failed = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    std::string why = check(notes[i]);
    if (!why.empty() && ++failed <= 20) ADD_FAILURE() << "note " << i << ": " << why << "\n" << notes[i];
  }
  EXPECT_EQ(failed, 0);
}

// Mutations keep the text valid UTF-8: any such text must render and map back.
TEST(RenderRoundTrip, MutatedNotesRenderAndMapBack) {
  // A text the buffer refuses is reported as a critical warning: make it fail the test.
  GLogLevelFlags fatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(fatal | G_LOG_LEVEL_CRITICAL));
  std::vector<std::string> notes = corpus();
  static const std::vector<std::string> pieces = {
     
      "\n", " ", "  ", "\t", "-", "*", "+", "1.", ">", "#", "`", "```", "~~~", "|", ":", "[", "]", "(", ")",
      "!", "[[", "]]", "==", "%%", "<", ">", "<!--", "-->", "[^", "---", "[x]", "[!note]", "\\", "_", "~~",
      "\r\n", std::string("\0", 1), "&amp;", "\u00e9", "\u2022", "\U0001F600", "\u200b", "\u00a0", "a", "word"};
  std::mt19937 rng(20261217);
  int failed = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string note = notes[rng() % notes.size()];
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < edits; ++k) {
      // Positions on character boundaries only.
      size_t at = note.empty() ? 0 : rng() % (note.size() + 1);
      while (at < note.size() && !on_boundary(note, at)) ++at;
      switch (rng() % 3) {
        case 0: note.insert(at, pieces[rng() % pieces.size()]); break;
        case 1: {
          size_t end = std::min(note.size(), at + rng() % 8);
          while (end < note.size() && !on_boundary(note, end)) ++end;
          note.erase(at, end - at);
          break;
        }
        default: {
          size_t from = note.empty() ? 0 : rng() % note.size();
          while (from < note.size() && !on_boundary(note, from)) ++from;
          size_t end = std::min(note.size(), from + rng() % 40);
          while (end < note.size() && !on_boundary(note, end)) ++end;
          note.insert(at, note.substr(from, end - from));
        }
      }
    }
    ASSERT_TRUE(is_utf8(note));
    std::string why = check(note);
    if (!why.empty() && ++failed <= 10) ADD_FAILURE() << "round " << round << ": " << why << "\n" << note;
  }
  EXPECT_EQ(failed, 0);
  g_log_set_always_fatal(fatal);
}

// A note rendered a piece at a time (a step every 64 events) ends as the
// same buffer, tags and blocks as at once: the corpus joined into one note,
// and each demo note.
TEST(RenderInPieces, SameAsAtOnce) {
  std::vector<std::string> notes;
  std::string joined;
  for (const std::string& note : corpus()) joined += note + "\n\n";
  notes.push_back(joined);
  for (const auto& e : std::filesystem::recursive_directory_iterator(test::source_dir() / "demo")) {
    if (e.path().extension() == ".md") notes.push_back(test::read_file(e.path()));
  }
  for (const std::string& note : notes) {
    Rendered at_once(note);
    Rendered pieces;
    NoteRender render(pieces.buffer, *pieces.tags, note);
    int steps = 1;
    for (; !render.step(0); ++steps) {
    }
    const RenderedDoc doc = render.finish();
    SCOPED_TRACE(note.substr(0, 60));
    EXPECT_GT(steps, static_cast<int>(note.size() / 4000));
    pieces.text.clear();
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(pieces.buffer, &a, &b);
    char* t = gtk_text_buffer_get_text(pieces.buffer, &a, &b, TRUE);
    EXPECT_EQ(std::string(t), at_once.text);
    g_free(t);
    // Tags of each tag set are named alike; compare them by name.
    auto named = [](const Rendered& r) {
      std::map<GtkTextTag*, std::string> names;
      for (const auto& [name, tag] : r.tags->by_name) names[tag.get()] = name;
      for (std::size_t i = 0; i < r.tags->table_tags.size(); ++i) names[r.tags->table_tags[i].text_tag.get()] = "table" + std::to_string(i);
      std::vector<std::string> out;
      for (const TagRun& run : runs_in_buffer(r.buffer, 0, gtk_text_buffer_get_char_count(r.buffer)))
        out.push_back(names[run.tag] + " " + std::to_string(run.start) + "-" + std::to_string(run.end));
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(named(pieces), named(at_once));
    EXPECT_EQ(doc.blocks, at_once.doc.blocks);
    EXPECT_EQ(doc.decorations, at_once.doc.decorations);
    EXPECT_EQ(doc.links, at_once.doc.links);
    EXPECT_EQ(doc.headings, at_once.doc.headings);
    EXPECT_EQ(doc.folds, at_once.doc.folds);
    EXPECT_EQ(doc.tasks, at_once.doc.tasks);
    EXPECT_EQ(doc.word_count, at_once.doc.word_count);
  }
}

// A list item of lines of even length is one line in the buffer (a
// paragraph's goes on in new lines past MAX_CHARS_PER_LINE): a view lays a
// line out whole, so a very long one goes in within one step rather than
// growing piece by piece (each piece would have it laid out again).
TEST(RenderInPieces, AVeryLongLineGoesInWithinOneStep) {
  std::string note = "# Log\n\n";
  for (int i = 0; i < 600; ++i)
    note += (i == 0 ? "- " : "  ") + ("2024-01-01 12:00:" + std::to_string(10 + i % 50)) +
            " INFO a service did a thing, status ok\n";
  note += "\nafter\n\n";
  for (int i = 0; i < 200; ++i) note += "Short paragraph " + std::to_string(i) + ".\n\n";
  Rendered at_once(note);
  Rendered pieces;
  NoteRender render(pieces.buffer, *pieces.tags, note);
  int steps = 1, cut_long_lines = 0;
  for (;; ++steps) {
    const bool done = render.step(0);
    GtkTextIter end, line_start;
    gtk_text_buffer_get_end_iter(pieces.buffer, &end);
    line_start = end;
    gtk_text_iter_set_line_offset(&line_start, 0);
    if (gtk_text_iter_get_offset(&end) - gtk_text_iter_get_offset(&line_start) > 20000) ++cut_long_lines;
    if (done) break;
  }
  render.finish();
  EXPECT_EQ(cut_long_lines, 0);
  EXPECT_GT(steps, 10);  // the rest still goes in pieces
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(pieces.buffer, &a, &b);
  char* t = gtk_text_buffer_get_text(pieces.buffer, &a, &b, TRUE);
  EXPECT_EQ(std::string(t), at_once.text);
  g_free(t);
  EXPECT_GT(at_once.text.find('\n', at_once.text.find("INFO")), at_once.text.find("INFO") + 30000);  // one line
}

TEST(RenderRoundTrip, LargeNoteRenders) {
  std::string note;
  for (int i = 0; i < 10000; ++i) {
    note += (i % 10 == 0 ? "- [ ] task " : i % 3 == 0 ? "  - nested " : "- item ") + std::to_string(i) +
            " with some words to make it longer than a few bytes\n";
  }
  note += "\n";
  for (int i = 0; i < 1000; ++i) {
    note += "| name | value | note |\n|---|--:|---|\n| a" + std::to_string(i) +
            " | 1 | **bold** `code` |\n| b | 22 | [[Link]] |\n\n";
  }
  while (note.size() < (1u << 20)) note += "A paragraph of prose that fills the note up to one megabyte.\n\n";
  Rendered r(note);
  EXPECT_GE(r.doc.blocks.size(), 10000u + 1000u);
  EXPECT_EQ(r.doc.tasks.size(), 1000u);
  EXPECT_EQ(std::count_if(r.doc.decorations.begin(), r.doc.decorations.end(),
                          [](const Decoration& d) { return d.kind.table() != nullptr; }),
            1000);
  // Tables of one layout share a tag.
  EXPECT_LT(r.tags->table_tags.size(), 10u);
}

}  // namespace
}  // namespace vesk
