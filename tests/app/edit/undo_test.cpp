/*
 * Checks that recorded note changes can be undone and redone, even when the note has changed in
 * between. An entry holds the text before, the text after and a caret. Each step is given the
 * current text and returns the new one, so a run of steps must pass each result on to the next.
 */
#include <gtest/gtest.h>

#include "app/edit/text_edit_printer.hpp"
#include "app/edit/undo.hpp"

namespace vesk {
namespace {

const std::filesystem::path note = "/vault/note.md";

std::string version(int i) { return "title\n\nline " + std::to_string(i) + "\n\nend\n"; }

// Folds success and failure into one string, so one EXPECT_EQ can check either; undo false asks
// for a redo.
std::string undo_text(UndoStore& store, std::string_view current, bool undo = true) {
  Result<TextEdit> r = store.step(note, current, false, undo);
  return r ? r->text : "error: " + r.error();
}

TEST(Undo, KeepsTheNewest200Entries) {
  UndoStore store;
  for (int i = 0; i <= 200; ++i) store.record(note, {version(i), version(i + 1), 0});
  std::string current = version(201);
  for (int i = 0; i < 200; ++i) {
    Result<TextEdit> r = store.step(note, current, false, true);
    ASSERT_TRUE(r) << i << ": " << r.error();
    current = r->text;
  }
  // Of the 201 entries recorded, the oldest (version 0 to 1) was dropped, so 200 undos from
  // version 201 stop at version 1.
  EXPECT_EQ(current, version(1));
  const Result<TextEdit> none = store.step(note, current, false, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Nothing to undo");
}

TEST(Undo, UndoThenRedoRestoresAndANewRecordClearsRedo) {
  UndoStore store;
  store.record(note, {"a\n\nb\n", "a\n\nB\n", 3});
  const Result<TextEdit> undone = store.step(note, "a\n\nB\n", false, true);
  ASSERT_TRUE(undone);
  EXPECT_EQ(*undone, (TextEdit{"a\n\nb\n", 3}));
  const Result<TextEdit> redone = store.step(note, undone->text, false, false);
  ASSERT_TRUE(redone);
  EXPECT_EQ(*redone, (TextEdit{"a\n\nB\n", 3}));
  EXPECT_EQ(undo_text(store, "a\n\nB\n"), "a\n\nb\n");  // back on the undo list

  // The undo just above left an entry to redo; without it the next check would pass even if record
  // cleared nothing.
  store.record(note, {"a\n\nb\n", "A\n\nb\n", 0});
  EXPECT_EQ(undo_text(store, "A\n\nb\n", false), "error: Nothing to redo");
}

TEST(Undo, MergesOverALaterUnrelatedChange) {
  UndoStore store;
  // The entry changes only q to Q, so undoing it must leave the later R in place.
  store.record(note, {"p\n\nq\n\nr\n", "p\n\nQ\n\nr\n", 3});
  // The disk changed another paragraph since.
  EXPECT_EQ(undo_text(store, "p\n\nQ\n\nR\n"), "p\n\nq\n\nR\n");
  // And again before the redo.
  EXPECT_EQ(undo_text(store, "P\n\nq\n\nR\n", false), "P\n\nQ\n\nR\n");
}

// A refused undo must neither drop the entry nor move it to the redo list.
TEST(Undo, ConflictKeepsTheEntryUntilTheTextAllowsIt) {
  UndoStore store;
  store.record(note, {"p\n\nq\n", "p\n\nQ\n", 3});
  EXPECT_EQ(undo_text(store, "p\n\nQ2\n"), "error: Can't undo: that text has changed since");
  EXPECT_EQ(undo_text(store, "p\n\nQ2\n", false), "error: Nothing to redo");
  // Once that paragraph is back as the change left it, the same entry undoes.
  EXPECT_EQ(undo_text(store, "p\n\nQ\n"), "p\n\nq\n");
}

// After the undo, the redo would turn x into y; z is neither, so it is refused.
TEST(Undo, RedoConflictUsesTheSameMessage) {
  UndoStore store;
  store.record(note, {"x\n", "y\n", 0});
  EXPECT_EQ(undo_text(store, "y\n"), "x\n");
  EXPECT_EQ(undo_text(store, "z\n", false), "error: Can't undo: that text has changed since");
}

// Byte for byte, including the mixed line endings and the trailing spaces.
TEST(Undo, UnchangedTextGetsExactlyTheTextBefore) {
  UndoStore store;
  const std::string before = "---\r\na: 1\r\n---\r\n\r\n- x\n  \n";
  store.record(note, {before, "totally\ndifferent", 5});
  const Result<TextEdit> r = store.step(note, "totally\ndifferent", true, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (TextEdit{before, 5}));
}

TEST(Undo, HistoryIsPerPathComparedByComponents) {
  UndoStore store;
  store.record("/v/a//b.md", {"1\n", "2\n", 0});
  EXPECT_TRUE(store.step("/v/a/b.md", "2\n", true, true));
  // b.md now has an entry to redo, which c.md must not see.
  const Result<TextEdit> other = store.step("/v/c.md", "2\n", true, false);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Nothing to redo");

  // "." parts and a trailing slash name the same file too; ".." may not.
  store.record("/v/./d.md", {"1\n", "2\n", 0});
  // x could be a symbolic link, and then x/.. need not be /v.
  EXPECT_FALSE(store.step("/v/x/../d.md", "2\n", true, true));
  EXPECT_TRUE(store.step("/v/d.md/", "2\n", true, true));
  EXPECT_TRUE(store.step("/v/d.md", "1\n", true, false));
}

// No store is passed, so the entry must survive between the two calls.
TEST(Undo, ThreadStoreServesTheFreeFunctions) {
  const std::filesystem::path p = "/v/free-functions.md";
  record_undo(p, {"old\n", "new\n", 1});
  const Result<TextEdit> r = apply_undo_step(p, "new\n", true, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (TextEdit{"old\n", 1}));
}

// 200 small edits to a large note keep a few copies of it, not 400, and every
// version comes back intact.
TEST(Undo, SmallEditsKeepFewCopiesOfALargeNote) {
  UndoStore store;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Paragraph " + std::to_string(i) + " of the note.\n\n";
  std::vector<std::string> versions = {text};
  for (int i = 0; i < static_cast<int>(UNDO_LIMIT); ++i) {
    std::string next = versions.back();
    // The position moves on 10 bytes a round, 3 from the growing half size and 7 from i, so each
    // edit lands past the 6 bytes inserted before it.
    next.insert(next.size() / 2 + static_cast<std::size_t>(i) * 7, "typed ");
    store.record(note, {versions.back(), next, 0});
    versions.push_back(next);
  }
  EXPECT_LT(store.stored_bytes(), 10 * text.size());
  std::string current = versions.back();
  for (int i = static_cast<int>(UNDO_LIMIT); i-- > 0;) {
    Result<TextEdit> r = store.step(note, current, false, true);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->text, versions[static_cast<std::size_t>(i)]) << i;
    current = r->text;
  }
}

}  // namespace
}  // namespace vesk
