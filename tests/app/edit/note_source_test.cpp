/*
 * Checks how an edit becomes a new note text: splitting lines, converting breaks, updating the
 * front matter date, and inserting, replacing or deleting blocks. Offsets are byte positions in
 * the source text and ranges are half-open. The apply_block_edit rows follow the same spacing
 * rules as insert_block and splice_block, with the case chosen from an ActiveEdit.
 */
#include <gtest/gtest.h>

#include "app/edit/note_source.hpp"
#include "app/edit/text_edit_printer.hpp"

namespace vesk {
namespace {

// CRLF wins a tie: 2 of 4 breaks pick it, 2 of 5 do not. final_newline is true only if the text
// ends in the chosen ending, so the bare "\n" after d in the tied row stays in its line.
TEST(SplitLines, ChoosesTheEndingByMajorityAndStripsOnlyItsFinalEnding) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
    LineEnding ending;
    bool final_newline;
  } cases[] = {
      {"", {""}, LineEnding::Lf, false},
      {"\n", {""}, LineEnding::Lf, true},
      {"a\nb", {"a", "b"}, LineEnding::Lf, false},
      {"a\n\nb\n", {"a", "", "b"}, LineEnding::Lf, true},
      {"a\r\nb\r\n", {"a", "b"}, LineEnding::CrLf, true},
      // Two CRLF and three bare LF (five LF in all): LF wins, lines keep their "\r".
      {"a\r\nb\r\nc\nd\ne\n", {"a\r", "b\r", "c", "d", "e"}, LineEnding::Lf, true},
      // Two CRLF and two bare LF: CRLF wins, bare LFs stay inside lines.
      {"a\r\nb\nc\r\nd\n", {"a", "b\nc", "d\n"}, LineEnding::CrLf, false},
      {"a\r\n", {"a"}, LineEnding::CrLf, true},
  };
  for (const auto& c : cases) {
    const NoteLines got = split_lines(c.text);
    EXPECT_EQ(got.lines, c.lines) << c.text;
    EXPECT_EQ(got.ending, c.ending) << c.text;
    EXPECT_EQ(got.final_newline, c.final_newline) << c.text;
  }
}

// A break that is already CRLF must not become "\r\r\n", and a lone "\r" is no break. With the
// flag false, mixed endings stay mixed.
TEST(ApplyLineEnding, CrlfMakesEveryBreakCrlfAndLfLeavesTextAlone) {
  EXPECT_EQ(apply_line_ending("a\r\nb\n", true), "a\r\nb\r\n");
  EXPECT_EQ(apply_line_ending("\n\na\rb", true), "\r\n\r\na\rb");
  EXPECT_EQ(apply_line_ending("a\r\nb\n", false), "a\r\nb\n");
}

// The text is edited in place and the replaced date returned; on nullopt the text must be
// untouched. The key must be lowercase, unindented and inside front matter that opens on the first
// line. The first such key decides: after "soon", the valid date below it is not tried.
TEST(BumpUpdatedDate, ReplacesOnlyTheFirstUpdatedDateInFrontMatter) {
  const std::string today = "2025-03-01";
  struct Case {
    std::string text;
    std::optional<std::string> old;
    std::string after;  // empty: unchanged
  } cases[] = {
      {"---\ntitle: x\nupdated: '2024-12-31'\n---\nbody\n", "2024-12-31",
       "---\ntitle: x\nupdated: '2025-03-01'\n---\nbody\n"},
      {"---\r\nupdated: \"2024-12-31\"  \r\n---\r\n", "2024-12-31",
       "---\r\nupdated: \"2025-03-01\"  \r\n---\r\n"},
      {"---\nupdated: 2024-01-01 # edited\n---\n", std::nullopt, ""},
      {"---\nupdated: 2025-03-01\n---\n", std::nullopt, ""},
      {"---\nUpdated: 2024-12-31\n---\n", std::nullopt, ""},
      {"---\n  updated: 2024-12-31\n---\n", std::nullopt, ""},
      {"---\nupdated: soon\nupdated: 2024-12-31\n---\n", std::nullopt, ""},
      {"---\ntitle: x\n---\nupdated: 2024-12-31\n", std::nullopt, ""},
      {"text\n---\nupdated: 2024-12-31\n---\n", std::nullopt, ""},
      // `created:` with the same date is not touched.
      {"---\ncreated: 2024-12-31\nupdated: 2024-12-31\n---\n", "2024-12-31",
       "---\ncreated: 2024-12-31\nupdated: 2025-03-01\n---\n"},
      // Never closed: searched to the end.
      {"---\na: b\nupdated: 2024-12-31", "2024-12-31", "---\na: b\nupdated: 2025-03-01"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(bump_updated_date(text, today), c.old) << c.text;
    EXPECT_EQ(text, c.after.empty() ? c.text : c.after) << c.text;
  }
  // Only the date is replaced; the spacing around it stays.
  std::string spaced = "---\nupdated:   2024-12-31  \n---\n";
  EXPECT_EQ(bump_updated_date(spaced, today), "2024-12-31");
  EXPECT_EQ(spaced, "---\nupdated:   2025-03-01  \n---\n");
}

// The length and the dashes both count: 20250301xx has ten characters but no dashes, and
// 2025-03-011 starts like a date but is one character too long.
TEST(BumpUpdatedDate, TodayMustBeADate) {
  for (const char* bad : {"2025-3-01", "2025/03/01", "20250301xx", "2025-03-011", ""}) {
    std::string text = "---\nupdated: 2024-12-31\n---\n";
    EXPECT_EQ(bump_updated_date(text, bad), std::nullopt) << bad;
    EXPECT_EQ(text, "---\nupdated: 2024-12-31\n---\n");
  }
}

// Breaks already next to the offset count towards the separator, so "a\n" gains one before B and
// "a" gains two. Text without a final break does not get one after B.
TEST(InsertBlock, SeparatesByOneBlankLineOrOneBreakWhenTight) {
  struct Case {
    std::string text;
    std::size_t offset;
    bool tight, crlf;
    std::string want;
    // Where the block's first character lands: at offset 3 in "a\r\n", a CRLF is added first, so B
    // starts at 5.
    std::size_t caret;
  } cases[] = {
      {"a\n", 2, false, false, "a\n\nB\n", 3},
      {"a", 1, false, false, "a\n\nB", 3},
      {"", 0, false, false, "B\n", 0},
      {"a\n\nc\n", 0, false, false, "B\n\na\n\nc\n", 0},  // offset 0: nothing before
      {"a\n\nc\n", 3, false, false, "a\n\nB\n\nc\n", 3},  // between two blocks
      {"a\nc\n", 2, false, false, "a\n\nB\n\nc\n", 3},
      {"- a\n- c\n", 4, true, false, "- a\nB\n- c\n", 4},
      {"- a\n\n- c\n", 4, true, false, "- a\nB\n\n- c\n", 4},
      {"a\r\n", 3, false, true, "a\r\n\r\nB\r\n", 5},
      {"a\r\n\r\nc", 5, false, true, "a\r\n\r\nB\r\n\r\nc", 5},
      {"a", 99, false, false, "a\n\nB", 3},  // an offset past the end is the end
  };
  for (const auto& c : cases) {
    const TextEdit got = insert_block(c.text, c.offset, "B", c.tight, c.crlf);
    EXPECT_EQ(got.text, c.want) << c.text << " @" << c.offset;
    EXPECT_EQ(got.caret, c.caret) << c.text << " @" << c.offset;
  }
}

// An empty first deletes the range and one of the blank lines that would then meet: the middle row
// leaves "p\n\n" and "\nq\n", joined as "p\n\nq\n". Deleting the last block also removes the blank
// line before it.
TEST(SpliceBlock, ReplacesOrDeletesWithTidyBlankLines) {
  struct Case {
    std::string text;
    std::size_t start, end;
    std::string first, second, want;
  } cases[] = {
      {"p\n\nb\n\nq\n", 3, 5, "B", "\n", "p\n\nB\n\nq\n"},
      {"p\n\nb\n", 3, 5, "", "\n", "p\n"},            // last block
      {"b\n", 0, 2, "", "\n", ""},                     // only block
      {"p\n\nb\n\nq\n", 3, 5, "", "\n", "p\n\nq\n"},  // middle block
      {"b\n\nq\n", 0, 2, "", "", "q\n"},               // first block
      {"p\nb\nq\n", 2, 4, "", "", "p\nq\n"},           // no blank line before: nothing dropped
      {"p\r\n\r\nb\r\n\r\nq", 5, 8, "", "", "p\r\n\r\nq"},
      {"p\r\n\r\nb\r\n", 5, 8, "", "", "p\r\n"},
      {"p\n\nb", 3, 4, "", "", "p"},  // the text had no final ending
      {"\n\nb\n", 2, 4, "", "", ""},
      {"p\n", 2, 99, "X", "", "p\nX"},  // a range past the end is clamped
  };
  for (const auto& c : cases)
    EXPECT_EQ(splice_block(c.text, c.start, c.end, c.first, c.second), c.want)
        << c.text << " [" << c.start << "," << c.end << ")";
}

// Here initial is the text as first shown and trailer the breaks that follow it in the range: in
// "p\n\nb\n\nq\n", 3 to 6 splits into "b" and "\n\n". Equal offsets mark an insertion point.
ActiveEdit block_edit(std::string initial, std::size_t start, std::size_t end, std::string trailer,
                      EditOrigin origin = EditOrigin::ExistingBlock) {
  ActiveEdit e;
  e.initial_text = std::move(initial);
  e.source_start = start;
  e.source_end = end;
  e.trailer = std::move(trailer);
  e.origin = origin;
  return e;
}

// Outer breaks are trimmed before comparing with initial_text, so "b\n" is unchanged and
// "\nB2\n\n" becomes "B2" with the trailer put back. A new list item is tight only if its text
// starts with a marker; plain "text" gets a blank line, moving the caret from 4 to 5.
TEST(ApplyBlockEdit, SplicesInsertsOrLeavesTheSource) {
  const std::string src = "p\n\nb\n\nq\n";
  struct Case {
    const char* name;
    std::string source;
    ActiveEdit edit;
    std::string edited;
    bool crlf;
    TextEdit want;
  } cases[] = {
      {"edited block", src, block_edit("b", 3, 6, "\n\n"), "\nB2\n\n", false, {"p\n\nB2\n\nq\n", 3}},
      {"unchanged after trimming breaks", src, block_edit("b", 3, 6, "\n\n"), "b\n", false, {src, 3}},
      {"emptied block is deleted", src, block_edit("b", 3, 6, "\n\n"), "\n", false, {"p\n\nq\n", 3}},
      {"crlf note", "p\r\n\r\nb\r\n", block_edit("b", 5, 8, "\r\n"), "b1\nb2", true,
       {"p\r\n\r\nb1\r\nb2\r\n", 5}},
      {"new block", src, block_edit("", 6, 6, "", EditOrigin::NewBlock), "N", false,
       {"p\n\nb\n\nN\n\nq\n", 6}},
      {"new block left empty", src, block_edit("", 6, 6, "", EditOrigin::NewBlock), "\n", false,
       {src, 6}},
      {"new list item is tight", "- a\n- c\n", block_edit("- ", 4, 4, "", EditOrigin::NewListItem),
       "- b", false, {"- a\n- b\n- c\n", 4}},
      {"bare marker is tight", "- a\n", block_edit("", 4, 4, "", EditOrigin::NewListItem), "  -",
       false, {"- a\n  -\n", 4}},
      {"new list item without marker", "- a\n", block_edit("", 4, 4, "", EditOrigin::NewListItem),
       "text", false, {"- a\n\ntext\n", 5}},
      {"new list item left as shown", "- a\n",
       block_edit("- ", 4, 4, "", EditOrigin::NewListItem), "- ", false, {"- a\n", 4}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_block_edit(c.source, c.edit, c.edited, c.crlf), c.want) << c.name;
}

TEST(ApplyBlockEdit, WholeFileTakesTheTextAsItIs) {
  ActiveEdit e = block_edit("code\n", 0, 5, "");
  e.whole_file = true;
  EXPECT_EQ(apply_block_edit("code\n", e, "\ncode2\n\n", false), (TextEdit{"\ncode2\n\n", 0}));
  EXPECT_EQ(apply_block_edit("code\n", e, "code\n", false), (TextEdit{"code\n", 0}));
  // A file that was empty gains a final break. The crlf flag converts the breaks inside the text,
  // while this added one is a plain "\n".
  ActiveEdit empty = block_edit("", 0, 0, "");
  empty.whole_file = true;
  EXPECT_EQ(apply_block_edit("", empty, "x", true), (TextEdit{"x\n", 0}));
  EXPECT_EQ(apply_block_edit("", empty, "a\nb", true), (TextEdit{"a\r\nb\n", 0}));
}

// Only trailing breaks are trimmed here, so one extra "\n" at the end still counts as unchanged
// and gives back src byte for byte.
TEST(ApplyBlockEdit, WholeNoteKeepsLeadingBlankLinesAndAnUnchangedTextIsNoChange) {
  const std::string src = "\r\n\r\nA\r\nB\r\n\r\n";
  // The shown text has "\n" where the source has CRLF, so a changed text is converted before the
  // trailer follows it.
  ActiveEdit e = block_edit("\n\nA\nB", 0, src.size(), "\r\n\r\n");
  e.whole_note = true;
  EXPECT_EQ(apply_block_edit(src, e, "\n\nA\nB", true), (TextEdit{src, 0}));
  EXPECT_EQ(apply_block_edit(src, e, "\n\nA\nB\n", true), (TextEdit{src, 0}));
  EXPECT_EQ(apply_block_edit(src, e, "\n\nA\nC", true), (TextEdit{"\r\n\r\nA\r\nC\r\n\r\n", 0}));
}

}  // namespace
}  // namespace vesk
