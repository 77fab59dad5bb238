/*
 * Checks that patching one GtkTextBuffer towards another, replacing only the stretch that differs,
 * leaves the text and tags of a buffer made afresh. The first buffer given is the one changed and
 * the second is the goal, and both share a tag table so that their tags can be compared. Small
 * buffers are built from tagged lines and the later ones by rendering Markdown. Results are
 * compared character by character, or by text and tag toggles where lines are crowded. The random
 * tests start from fixed seeds, so a failing round comes back on the next run.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/render/render_fixture.hpp"
#include "app/window/document/patch_buffer.hpp"
#include "support/tag_toggles.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

// A document as lines, each with one tag name (or none) over its text.
struct Line {
  std::string text;
  // An index into TAGS.
  int tag;  // -1: none
};

// The random edits draw rng() % 5 - 1, from -1 to 3, so a fifth name would not be picked until
// that range grows.
const char* TAGS[] = {"h1", "strong", "link", "hidden"};

// The caller owns the buffer and has to unref it. Each line gets an untagged newline, so the
// buffer ends in an empty line, and a line without text has no character to carry its tag.
GtkTextBuffer* build(GtkTextTagTable* table, const std::vector<Line>& lines) {
  GtkTextBuffer* b = gtk_text_buffer_new(table);
  for (const auto& line : lines) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(b, &end);
    if (line.tag >= 0)
      gtk_text_buffer_insert_with_tags_by_name(b, &end, line.text.c_str(), -1, TAGS[line.tag], nullptr);
    else
      gtk_text_buffer_insert(b, &end, line.text.c_str(), -1);
    gtk_text_buffer_get_end_iter(b, &end);
    gtk_text_buffer_insert(b, &end, "\n", 1);
  }
  return b;
}

// Text and, character by character, the tags: what a reader can see.
std::vector<std::string> signature(GtkTextBuffer* b) {
  std::vector<std::string> out;
  GtkTextIter it;
  gtk_text_buffer_get_start_iter(b, &it);
  do {
    std::string s(1, ' ');
    gunichar c = gtk_text_iter_get_char(&it);
    // g_unichar_to_utf8 writes at most six bytes and no terminator, so the zeros left in the array
    // end the string.
    char utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    s = utf8;
    // The list belongs to this function and the tags in it do not, so only the list is freed.
    GSList* tags = gtk_text_iter_get_tags(&it);
    for (GSList* t = tags; t; t = t->next) {
      char* name = nullptr;
      g_object_get(t->data, "name", &name, nullptr);
      // Anonymous tags are told apart by identity: both buffers share one table.
      s += "|" + (name ? std::string(name) : std::to_string(reinterpret_cast<std::uintptr_t>(t->data)));
      g_free(name);
    }
    g_slist_free(tags);
    out.push_back(s);
  } while (gtk_text_iter_forward_char(&it));
  return out;
}

class PatchBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    table = gtk_text_tag_table_new();
    for (const char* name : TAGS) gtk_text_tag_table_add(table, gtk_text_tag_new(name));
    for (const char* name : {"locked", "match", "match_cur"}) gtk_text_tag_table_add(table, gtk_text_tag_new(name));
  }
  // Buffers hold their own reference to the table, so this gives up only the fixture's.
  void TearDown() override { g_object_unref(table); }
  GtkTextTagTable* table = nullptr;
};

TEST_F(PatchBuffer, UnchangedTextReplacesNothing) {
  std::vector<Line> doc = {{"# Title", 0}, {"para", -1}, {"\u00e9t\u00e9", 1}};
  GtkTextBuffer* a = build(table, doc);
  GtkTextBuffer* b = build(table, doc);
  const PatchRange r = patch_buffer(a, b);
  // An empty range in the old text means that nothing was taken out.
  EXPECT_EQ(r.start, r.old_end);
  EXPECT_EQ(signature(a), signature(b));
  g_object_unref(a);
  g_object_unref(b);
}

TEST_F(PatchBuffer, OneChangedLineIsTheOnlyOneReplaced) {
  GtkTextBuffer* a = build(table, {{"one", -1}, {"two", -1}, {"three", -1}});
  GtkTextBuffer* b = build(table, {{"one", -1}, {"TWO!", -1}, {"three", -1}});
  const PatchRange r = patch_buffer(a, b);
  // Offsets count characters from the start: "one" and its newline take 0 to 3, so the change
  // starts at 4, and the five characters of "TWO!" with its newline end at 9.
  EXPECT_EQ(r.start, 4);
  EXPECT_EQ(r.new_end, 9);
  EXPECT_EQ(signature(a), signature(b));
  g_object_unref(a);
  g_object_unref(b);
}

TEST_F(PatchBuffer, ChangedTagsWithTheSameTextArePatched) {
  GtkTextBuffer* a = build(table, {{"one", -1}, {"[[link]]", -1}, {"three", -1}});
  GtkTextBuffer* b = build(table, {{"one", -1}, {"[[link]]", 2}, {"three", -1}});
  // Both texts are equal, so a comparison of text alone would find nothing to patch.
  patch_buffer(a, b);
  EXPECT_EQ(signature(a), signature(b));
  g_object_unref(a);
  g_object_unref(b);
}

TEST_F(PatchBuffer, RandomEditsEqualAFreshBuffer) {
  // mt19937 gives the same numbers with every standard library, and taking remainders instead of a
  // distribution keeps the edits the same too.
  std::mt19937 rng(20261217);
  const std::vector<std::string> words = {"a", "b c", "\u00fc", "\u2603 x", "", "long line of text"};
  for (int round = 0; round < 300; ++round) {
    std::vector<Line> before;
    // May be 0, so patching from an empty buffer is covered as well.
    const int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) before.push_back({words[rng() % words.size()], static_cast<int>(rng() % 5) - 1});
    std::vector<Line> after = before;
    // Counts down through zero, so a round makes one to three edits.
    for (int edits = static_cast<int>(rng() % 3); edits >= 0; --edits) {
      const int op = static_cast<int>(rng() % 3);
      // May be one past the last line. That is a valid place to insert, while erasing and
      // replacing skip the edit there.
      const std::size_t at = after.empty() ? 0 : rng() % (after.size() + 1);
      Line line{words[rng() % words.size()], static_cast<int>(rng() % 5) - 1};
      if (op == 0 || after.empty())
        after.insert(after.begin() + static_cast<long>(at), line);
      else if (op == 1 && at < after.size())
        after.erase(after.begin() + static_cast<long>(at));
      else if (at < after.size())
        after[at] = line;
    }
    GtkTextBuffer* a = build(table, before);
    GtkTextBuffer* b = build(table, after);
    const PatchRange r = patch_buffer(a, b);
    ASSERT_EQ(signature(a), signature(b)) << "round " << round << " patched " << r.start << ".." << r.old_end << " -> " << r.new_end;
    g_object_unref(a);
    g_object_unref(b);
  }
}

// Long texts of many-byte characters, changed anywhere, are read a part at a
// time where they part: the patch still starts at the first changed line
// and gives the other buffer.
TEST_F(PatchBuffer, LongTextsPartWhereverTheFirstChangedLineIs) {
  std::mt19937 rng(20261218);
  const std::vector<std::string> words = {"\u00e9t\u00e9 \u2603", "plain words here", "\U0001F600 x", "\u00fc"};
  for (int round = 0; round < 12; ++round) {
    std::vector<Line> before;
    for (int i = 0; i < 4000; ++i) before.push_back({words[rng() % words.size()], static_cast<int>(rng() % 3) - 1});
    std::vector<Line> after = before;
    for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
      const std::size_t at = rng() % after.size();
      // A character changed inside a line, as well as whole lines.
      if (rng() % 2)
        after[at].text += "\u00e8";
      else
        after.insert(after.begin() + static_cast<long>(at), Line{"new", -1});
    }
    // The edits only insert or lengthen lines, so after is never shorter than before and the bound
    // on before covers both.
    std::size_t first = 0;
    while (first < before.size() && before[first].text == after[first].text && before[first].tag == after[first].tag) ++first;
    int start = 0;
    for (std::size_t i = 0; i < first; ++i) start += static_cast<int>(g_utf8_strlen(before[i].text.c_str(), -1)) + 1;
    GtkTextBuffer* a = build(table, before);
    GtkTextBuffer* b = build(table, after);
    const PatchRange r = patch_buffer(a, b);
    EXPECT_EQ(r.start, start) << "round " << round;
    ASSERT_EQ(signature(a), signature(b)) << "round " << round;
    g_object_unref(a);
    g_object_unref(b);
  }
}

// Re-rendering an edited note and patching it in gives what a fresh render gives.
TEST(PatchRenderedNote, RandomEditsOfTheDemoNoteEqualAFreshRender) {
  const std::string note = test::read_file(test::source_dir() / "demo/vault/Welcome.md");
  std::vector<std::string> lines;
  // Each line keeps its newline, and the note has to end in one: without it find gives npos, and
  // pos would wrap round to 0.
  for (std::size_t pos = 0; pos < note.size();) {
    const auto nl = note.find('\n', pos);
    lines.push_back(note.substr(pos, nl - pos + 1));
    pos = nl + 1;
  }
  test::Rendered view;
  std::mt19937 rng(17);
  std::vector<std::string> current = lines;
  auto join = [](const std::vector<std::string>& ls) {
    std::string out;
    for (const auto& l : ls) out += l;
    return out;
  };
  // The only full render into the view. From here its buffer is only patched, so a mistake in one
  // round carries into the rounds after it.
  view.render(join(current));
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> next = current;
    const std::size_t at = rng() % next.size();
    switch (rng() % 4) {
      case 0: next.erase(next.begin() + static_cast<long>(at)); break;
      case 1: next.insert(next.begin() + static_cast<long>(at), next[rng() % next.size()]); break;
      case 2: next[at] = "A changed line with **bold** and [[Link]].\n"; break;
      default: next[at] = "- [x] done task\n"; break;
    }
    // Erasing the last remaining line would leave nothing to pick from in the next round, so the
    // note starts over.
    if (next.empty()) next = lines;
    GtkTextBuffer* fresh = gtk_text_buffer_new(view.table);
    render_markdown(fresh, *view.tags, join(next));
    patch_buffer(view.buffer, fresh);
    g_object_unref(fresh);
    test::Rendered expected;
    // Compared with a second render that the patch has never touched, and not with the buffer it
    // read from.
    GtkTextBuffer* again = gtk_text_buffer_new(view.table);
    render_markdown(again, *view.tags, join(next));
    ASSERT_EQ(signature(view.buffer), signature(again)) << "round " << round;
    g_object_unref(again);
    current = next;
  }
}

// Text and tag toggles in order: the same as signature() for a reader, but
// linear in the toggles, for crowded lines.
std::vector<std::string> toggles(GtkTextBuffer* b) {
  GtkTextIter a, z;
  gtk_text_buffer_get_bounds(b, &a, &z);
  // TRUE includes text that an invisible tag hides, so a difference there shows as well.
  char* text = gtk_text_buffer_get_text(b, &a, &z, TRUE);
  std::vector<std::string> out = {text};
  g_free(text);
  for (std::string& toggle : test::tag_toggles(b)) out.push_back(std::move(toggle));
  return out;
}

// Bounded by the test program's time-out only: a line of 3,000 code spans,
// patched where it changes and where the line after it changes.
TEST(PatchRenderedNote, ACrowdedLineIsPatched) {
  std::string crowded;
  for (int i = 0; i < 3000; ++i) crowded += "`c` ";
  const std::string notes[] = {crowded + "\n\nend a\n", crowded + "\n\nend b\n", crowded + "x\n\nend b\n",
                               "# Title\n\n" + crowded + "\n"};
  test::Rendered view;
  view.render(notes[0]);
  // The first round patches in the note already shown. The next ones change the line after the
  // crowded one, then the crowded line itself, and last put a title above it.
  for (const std::string& note : notes) {
    GtkTextBuffer* fresh = gtk_text_buffer_new(view.table);
    render_markdown(fresh, *view.tags, note);
    patch_buffer(view.buffer, fresh);
    EXPECT_EQ(toggles(view.buffer), toggles(fresh));
    g_object_unref(fresh);
  }
}

// Worked out a slice at a time, a patch ends as one made at once; a change to
// the shown buffer meanwhile (a find mark, say) starts the comparison again.
// Changed at both ends, every line between is keyed in slices too.
TEST(PatchRenderedNote, InSlicesEndsAsAtOnce) {
  std::string note;
  for (int i = 0; i < 200; ++i)
    note += "## Part " + std::to_string(i) + "\n\nA line with **bold**, `code` and [[Link]].\n\n- [ ] task\n\n";
  const std::string changed[] = {"Added first.\n\n" + note, note + "Added last.\n", note.substr(0, note.size() / 2) +
                                 "Changed in the middle.\n\n" + note.substr(note.size() / 2),
                                 "Added first.\n\n" + note + "Added last.\n"};
  for (const std::string& next : changed) {
    for (const bool disturbed : {false, true}) {
      test::Rendered view(note);
      GtkTextBuffer* fresh = gtk_text_buffer_new(view.table);
      render_markdown(fresh, *view.tags, next);
      // fresh has no match tag on it, so naming the tag here concerns marks that exist in the
      // shown buffer alone.
      BufferPatch patch(view.buffer, fresh, {lookup_tag(*view.tags, "match")});
      int slices = 1;
      // A step returns true once the comparison is done, and slices then equals the number of
      // calls made.
      for (; !patch.step(0); ++slices) {
        // The third call falls within the first comparison, and the eighth disturbs the work once
        // more after it has had to start again.
        if (disturbed && (slices == 3 || slices == 8)) {
          GtkTextIter a, b;
          gtk_text_buffer_get_iter_at_offset(view.buffer, &a, 10);
          gtk_text_buffer_get_iter_at_offset(view.buffer, &b, 20);
          gtk_text_buffer_apply_tag(view.buffer, lookup_tag(*view.tags, "match"), &a, &b);
        }
      }
      // Passing 3 shows that the work was really split, and that the first disturbance took place.
      EXPECT_GT(slices, 3);
      // Comes only after a step has returned true.
      patch.apply();
      // fresh never had the match tag, so the marks set along the way have to be gone as well.
      EXPECT_EQ(toggles(view.buffer), toggles(fresh)) << (disturbed ? "disturbed" : "undisturbed");
      g_object_unref(fresh);
    }
  }
}

}  // namespace
}  // namespace vesk
