/*
 * Checks the measurements, status line and file opening of a document window. The layout and
 * status tests are pure arithmetic and text: numbers or a StatusInputs go in, and margins or a
 * StatusText come out. The opening tests use real files in temporary folders, because refusals
 * depend on what the file system reports, such as a folder, a pipe or a size. read_document_file
 * answers with content, a refusal or a new-file mark, while classify_document decides from name
 * and content how a document is treated.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/window/document/layout.hpp"
#include "app/window/document/open_file.hpp"
#include "app/window/document/status.hpp"
#include "support/test_support.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(Layout, ColumnMarginsAndTables) {
  // What the column leaves free is split in two: (980 - 693) / 2 is 143.5, cut to 143. At 700 that
  // would give 3, so the smallest margin, 28, applies.
  EXPECT_EQ(reading_margin(17.0, 980), 143);  // column 693
  EXPECT_EQ(reading_margin(17.0, 700), 28);
  // A table of 900 is centred with (980 - 900) / 2 = 40. One of 1000 is wider than the window and
  // stops at the smallest margin, and one of 500 fits the column and starts where the text does.
  EXPECT_EQ(table_left_margin(900, 980, 143), 40);  // wider than the column: centred
  EXPECT_EQ(table_left_margin(1000, 980, 143), 28);
  EXPECT_EQ(table_left_margin(500, 980, 143), 143);
  // 924 is 980 less 28 on both sides. In the wide window the limit is the room between the given
  // margins, 2000 - 2 * 143 = 1714.
  EXPECT_EQ(table_width_limit(980, 143), 924);
  EXPECT_EQ(table_width_limit(2000, 143), 1714);
  // Inside a quote, a callout or a list item a table gets the room of what
  // holds it, from that block's text to the column's right edge (16 px short
  // of it in a quote or callout), and starts at that text, however wide it
  // came out: it is laid out for that room, and columns give way where the
  // room is too narrow. At 900 and 1400 px the column is the same (693).
  const struct {
    std::int32_t width, margin;
    bool quoted;
    std::int32_t item_indent, limit, left;
  } holders[] = {
      {980, 143, true, 0, 660, 161},   {900, 103, true, 0, 660, 121},   {1400, 353, true, 0, 660, 371},
      {980, 143, false, 30, 664, 173}, {1400, 353, false, 90, 604, 443}, {980, 143, true, 30, 630, 191},
      {700, 28, true, 0, 610, 46},     {100, 28, false, 90, -46, 118},
  };
  // The room is the width less both margins, less 18 + 16 in a quote, less the item's indent. For
  // 980, quoted, indent 30: 694 - 34 - 30 = 630, starting at 143 + 18 + 30 = 191. In a window of
  // 100 the room falls below zero, to 44 - 90 = -46, and is not clamped.
  for (const auto& h : holders) {
    SCOPED_TRACE(::testing::Message() << h.width << " px, quoted " << h.quoted << ", item " << h.item_indent);
    EXPECT_EQ(table_width_limit(h.width, h.margin, h.quoted, h.item_indent), h.limit);
    // Tables narrower than the room, exactly as wide, one pixel wider and far wider must share one
    // left edge, since inside a holder nothing is centred.
    for (const std::int32_t table : {100, h.limit, h.limit + 1, 1200})
      EXPECT_EQ(table_left_margin(table, h.width, h.margin, h.quoted, h.item_indent), h.left);
  }
  // Tags are looked up by position here, so a change in their order shows up in these checks. The
  // first is inset by 2v on the left, 143 + 32 = 175, and by v on the right, 143 + 16 = 159; the
  // one at 7 sits three b in, 143 + 90 = 233. The negative indent pulls a first line back to the
  // left of the lines that wrap below it.
  const auto margins = tag_margins(143, 17.0);  // v = 16, b = 30
  EXPECT_EQ(margins[0].left, 175);
  EXPECT_EQ(margins[0].indent, -16);
  EXPECT_EQ(margins[0].right, 159);
  EXPECT_EQ(margins[7].left, 233);
  EXPECT_EQ(margins[7].indent, -30);
  // Inside a quote or callout: from its text margin, 18 px in.
  EXPECT_EQ(margins[8].tag, "quote_li0");
  // 143 + 18 = 161 is the quote's text margin. The entry at 11 adds three b to it, giving 251, and
  // quote_code adds 2v, giving 193.
  EXPECT_EQ(margins[8].left, 161);
  EXPECT_EQ(margins[11].left, 251);
  EXPECT_EQ(margins[12].tag, "quote_code");
  EXPECT_EQ(margins[12].left, 193);
  EXPECT_EQ(margins[12].indent, -16);
  EXPECT_EQ(margins[12].right, 175);
  // A block after a list item's first line: at the item's text (m + (d + 1) b),
  // plus its own margin; a code block keeps its inset and hanging indent.
  const struct {
    std::size_t index;
    std::string_view tag;
    std::int32_t left, indent;
  } item_blocks[] = {
      {13, "li0_text", 173, 0},        {16, "li3_text", 263, 0},        {17, "quote_li0_text", 191, 0},
      {20, "quote_li3_text", 281, 0},  {21, "li0_code", 205, -16},      {24, "li3_code", 295, -16},
      {25, "quote_li0_code", 223, -16}, {28, "quote_li3_code", 313, -16},
  };
  // Worked through for depth 3: li3_text is 143 + 4 * 30 = 263, and li3_code adds 32 to reach 295.
  // The quoted ones start from 161 instead, so quote_li3_code is 161 + 120 + 32 = 313.
  for (const auto& b : item_blocks) {
    SCOPED_TRACE(b.tag);
    EXPECT_EQ(margins[b.index].tag, b.tag);
    EXPECT_EQ(margins[b.index].left, b.left);
    EXPECT_EQ(margins[b.index].indent, b.indent);
    EXPECT_EQ(margins[b.index].right, std::nullopt);  // the code block's or quote's own
  }
  // The size passed is the zoomed one, 17 at 150 percent, which is 25.5.
  EXPECT_EQ(edit_tab_stops(17.0 * 150 / 100), (std::array<std::int32_t, 2>{61, 50}));
  // A line break ends a line and doesn't start another, so "a\nb" and "a\nb\n" both count two.
  // Empty text has none.
  EXPECT_EQ(count_lines(""), 0u);
  EXPECT_EQ(count_lines("a\nb"), 2u);
  EXPECT_EQ(count_lines("a\nb\n"), 2u);
}

TEST(StatusText, PrecedenceAndModes) {
  // One fully filled note is the base for the cases below. They copy it and change a few fields,
  // so its focus mode, tasks and block position stay set and must give way where another state
  // wins.
  StatusInputs note;
  note.kind = {DocumentKind::Kind::Note, std::nullopt};
  note.word_count = 120;
  // The position brings its own leading separator, so it can be placed straight after the word
  // count.
  note.block_position = " \u00b7 3/12";
  note.focus_mode = true;
  note.tasks = 5;
  note.ticked = 2;
  note.hide_done = true;
  note.readable = note.on_disk = true;
  EXPECT_EQ(status_text(note),
            (StatusText{"READ \u00b7 120 words \u00b7 3/12 \u00b7 focus \u00b7 2/5 done, hidden", false, false}));

  // The banner replaces the whole reading line and sets the last flag. A message in turn replaces
  // the banner and clears that flag, although the banner is still set.
  StatusInputs banner = note;
  banner.not_saved_banner = "NOT SAVED \u00b7 disk full";
  EXPECT_EQ(status_text(banner), (StatusText{"NOT SAVED \u00b7 disk full", false, true}));
  banner.message = "Saved";
  EXPECT_EQ(status_text(banner), (StatusText{"Saved", false, false}));

  // Waiting wins over editing, so the middle flag, which is true for an ordinary edit, stays
  // false. A message still comes before both.
  StatusInputs waiting = note;
  waiting.waiting = true;
  waiting.editing = true;  // an edit going on in the rest of the note
  EXPECT_EQ(status_text(waiting),
            (StatusText{"LOADING \u00b7 120 words \u00b7 waits for the rest of the note, then acts", false, false}));
  waiting.message = "Merged changes from disk";
  EXPECT_EQ(status_text(waiting).text, "Merged changes from disk");

  // While the note isn't on disk the edit line says so in place of the word count; once it is, the
  // same edit shows the usual text.
  StatusInputs fresh = note;
  fresh.on_disk = false;
  fresh.editing = true;
  EXPECT_EQ(status_text(fresh).text, "\u25cf NEW NOTE \u00b7 saved once you type \u00b7 esc to finish");
  fresh.on_disk = true;
  EXPECT_EQ(status_text(fresh), (StatusText{"\u25cf EDIT \u00b7 120 words \u00b7 esc to finish", true, false}));

  // For code, word_count holds the number shown as lines while reading, and buffer_lines the one
  // shown while editing. They differ here, 7 and 8, to prove which one is used. Without a language
  // the label is "text".
  StatusInputs code;
  code.kind = {DocumentKind::Kind::Code, std::nullopt};
  code.word_count = 7;
  code.buffer_lines = 8;
  EXPECT_EQ(status_text(code).text, "CODE \u00b7 text \u00b7 7 lines");
  code.editing = true;
  EXPECT_EQ(status_text(code).text, "\u25cf EDIT \u00b7 text \u00b7 8 lines");

  StatusInputs select = note;
  select.selected_blocks = 1;
  EXPECT_EQ(status_text(select).text, "SELECT \u00b7 1 block \u00b7 d delete \u00b7 y copy \u00b7 e edit \u00b7 x tick \u00b7 esc");
  StatusInputs find = note;
  find.find_visible = true;
  EXPECT_EQ(status_text(find).text, "no matches");
  find.find_matches = 4;
  // The current match counts from zero, so 1 reads as "2 of 4".
  find.current_match = 1;
  EXPECT_EQ(status_text(find).text, "2 of 4");
  EXPECT_EQ(status_text(StatusInputs{}).text, "");
}

TEST(OpenFile, ClassifiesByExtensionShebangAndName) {
  struct Case {
    const char* name;
    const char* content;
    DocumentKind kind;
  } cases[] = {
      {"README.MD", "", {DocumentKind::Kind::Note, std::nullopt}},
      {"notes.txt", "", {DocumentKind::Kind::Code, std::nullopt}},
      {"main.rs", "", {DocumentKind::Kind::Code, "rust"}},
      {"run.txt", "#!/usr/bin/env python3\n", {DocumentKind::Kind::Code, "python"}},
      {".bashrc", "", {DocumentKind::Kind::Code, "bash"}},
      {"Makefile", "all:\n", {DocumentKind::Kind::Code, std::nullopt}},
      {"deploy", "#!/bin/sh\n", {DocumentKind::Kind::Code, "bash"}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_document(c.name, c.content), c.kind) << c.name;
  // The more common line ending decides: three of five breaks are CRLF in the first text and one
  // of three in the second. Text without a break is not CRLF.
  EXPECT_TRUE(is_crlf("a\r\nb\r\nc\r\nd\ne\n"));
  EXPECT_FALSE(is_crlf("a\r\nb\nc\nd\n"));
  EXPECT_FALSE(is_crlf("plain"));
}

TEST(OpenFile, RefusesWhatItCannotShow) {
  test::TempDir dir;
  // The explicit length keeps the NUL and the byte after it in the file.
  test::write_file(dir / "nul.md", std::string("a\0b", 3));
  // The byte E9 opens a three-byte sequence in UTF-8, and here the text ends right after it, so
  // the file can't be decoded.
  test::write_file(dir / "latin1.md", "caf\xE9");
  test::write_file(dir / "ok.md", "# fine\n");
  // An ordinary open of a pipe for reading waits until something opens it for writing. Nothing
  // does here, so reading it that way would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path path;
    const char* refusal;
  } cases[] = {
      {dir / "nul.md", "It has NUL bytes, so it's probably binary; vesk opens text."},
      {dir / "latin1.md", "It isn't text that vesk can read: it's binary, or not UTF-8."},
      {dir / "fifo", "That isn't a regular file: it's a pipe or a device."},  // does not block
      {"/dev/null", "That isn't a regular file: it's a pipe or a device."},
      {dir / "folder", "That's a folder, not a file."},
      {dir / "nowhere/new.md", "It isn't there, and neither is its folder."},
      {dir / "ok.md/child", "Not a directory."},
  };
  for (const auto& c : cases) {
    const FileRead r = read_document_file(c.path, std::nullopt);
    // A file that was read without a refusal shows up as "(read)" in the failure message.
    EXPECT_EQ(r.refusal.value_or("(read)"), c.refusal) << c.path;
  }
  EXPECT_EQ(read_document_file(dir / "ok.md", std::nullopt).content, "# fine\n");
  // A missing file in a folder that exists is a new file, not an error. With a vault given, the
  // folders above it may be missing too.
  const FileRead fresh = read_document_file(dir / "new.md", std::nullopt);
  EXPECT_TRUE(fresh.new_file);
  EXPECT_FALSE(fresh.refusal);
  EXPECT_TRUE(read_document_file(dir / "deep/er/new.md", dir.path()).new_file);  // inside the vault
  EXPECT_EQ(refusal_page("Why.", "~/x.md"), "## Can't open this\n\nWhy.\n\n`~/x.md`\n");
}

// The limit itself is allowed and one byte more is refused. Growing an empty file with ftruncate
// gives it that size without writing its content.
TEST(OpenFile, SizeLimitIsSixtyFourMiB) {
  test::TempDir dir;
  const fs::path at_limit = dir / "big.txt", over = dir / "bigger.txt";
  for (const auto& [path, size] : {std::pair{at_limit, MAX_FILE_BYTES}, std::pair{over, MAX_FILE_BYTES + 1}}) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(size)), 0);
    fclose(f);
  }
  // Sparse files read as NUL bytes: only the size test decides here.
  EXPECT_EQ(read_document_file(at_limit, std::nullopt).refusal.value(),
            "It has NUL bytes, so it's probably binary; vesk opens text.");
  // One byte over still rounds to 64 MB in the message, so both figures read the same.
  EXPECT_EQ(read_document_file(over, std::nullopt).refusal.value(), "It's 64 MB; vesk opens files up to 64 MB.");
}

// A capture file needs both the numbered name and the runtime folder: each file here that lacks
// one of them is turned down. The folder comes from XDG_RUNTIME_DIR, which must be set when the
// test runs.
TEST(OpenFile, CaptureFilesAreOursInTheRuntimeFolder) {
  const fs::path run = getenv("XDG_RUNTIME_DIR");
  test::write_file(run / "vesk-stdin-12-0.md", "piped\n");
  test::write_file(run / "vesk-stdin-notes.md", "x");
  test::TempDir elsewhere;
  test::write_file(elsewhere / "vesk-stdin-12-0.md", "x");
  EXPECT_TRUE(is_capture_file(run / "vesk-stdin-12-0.md"));
  EXPECT_FALSE(is_capture_file(run / "vesk-stdin-notes.md"));
  EXPECT_FALSE(is_capture_file(elsewhere / "vesk-stdin-12-0.md"));
  // The link has a fitting name in the right folder and points to a file with a fitting name, and
  // is still not a capture file.
  fs::create_symlink(elsewhere / "vesk-stdin-12-0.md", run / "vesk-stdin-13-0.md");
  EXPECT_FALSE(is_capture_file(run / "vesk-stdin-13-0.md"));
}

}  // namespace
}  // namespace vesk
