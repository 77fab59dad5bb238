// A click on rendered text puts the caret right before the clicked
// character's own byte of the block's source, in every kind of block.
#include "app/render/source_map.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/edit/edit_text.hpp"
#include "render_fixture.hpp"

namespace vesk {
namespace {

using test::Rendered;

// Encoded as UTF-8 this mark is three bytes, so code that cuts it out of a note must remove
// CARET.size() bytes, not one.
constexpr std::string_view CARET = "\u2038";  // where the caret must land, in a case's note

// The block whose own buffer range holds `offset`.
std::optional<std::size_t> block_at(const RenderedDoc& doc, int offset) {
  // Both ends of the range count as inside, so a click on the character at buffer_end still
  // belongs to that block. The first match wins, and a block whose buffer_end lies before its
  // buffer_start can't match.
  for (std::size_t i = 0; i < doc.blocks.size(); ++i)
    if (doc.blocks[i].buffer_start <= offset && offset <= doc.blocks[i].buffer_end) return i;
  return std::nullopt;
}

// The block's edit text around byte `at`, with a caret mark there.
std::string with_caret(const std::string& text, std::size_t at) {
  // The offset under test may be wrong and lie past the end. Without this clamp substr would throw
  // and the failure message would be lost.
  at = std::min(at, text.size());
  // The offsets are unsigned, so at - 30 would wrap to a huge number near the start of the text.
  // The boundary call keeps the cut from splitting a multi-byte character.
  const std::size_t from = char_boundary_before(text, at > 30 ? at - 30 : 0);
  const std::size_t to = char_boundary_before(text, at + 30);
  return text.substr(from, at - from) + std::string(CARET) + text.substr(at, to - at);
}

// The click text is looked up in the rendering, not in the source, so it is spelled as shown: the
// untitled callout is written "note" but clicked as "Note". It may run on past the marked word to
// stay unambiguous, as "docs now" does across the end of a link.
struct Case {
  const char* kind;
  std::string note;   // with CARET where a click on `click` must put the caret
  const char* click;  // rendered text that starts at the clicked character, once in the note
};

// A first line of 672 styled pairs, shown broken at a space once crowded.
std::string crowded_paragraph(bool caret_in_tail) {
  // Builds "`k` v0 `k` v1 ..." up to v671. The mark goes before v669, or before "tail" on the
  // second line, so the click comes after hundreds of styled pieces either way. "v669" occurs
  // once, while a shorter number such as v66 would also match v660.
  std::string line;
  for (int i = 0; i < 672; ++i)
    line += (i ? " `k` " : "`k` ") + std::string(i == 669 && !caret_in_tail ? CARET : "") + "v" + std::to_string(i);
  return line + "\nshort " + std::string(caret_in_tail ? CARET : "") + "tail line here\n";
}

// A row whose cell is too long for the column and wraps onto more lines
// than the row's other cells, then a row after it.
std::string table_after_wrapped_cell(bool first_column) {
  // The cell text ends in a space after word39, which is why the row strings below close it with a
  // bare "|".
  std::string cell;
  for (int i = 0; i < 40; ++i) cell += "word" + std::to_string(i) + " ";
  const std::string row = first_column ? "| " + cell + "| short |" : "| cell | " + cell + "|";
  return "| head | other |\n|---|---|\n" + row + "\n| after row | \u2038endword |\n";
}

// Each case goes through the same steps: take the mark out of the note, render what is left, find
// the clicked text in the buffer, find its block, then compare the returned offset with the place
// where the mark stood.
TEST(ClickSourceOffset, EveryKindOfBlockPutsTheCaretOnTheClickedCharacter) {
  const Case cases[] = {
      {"paragraph", "Some **bold** and \u2038plain text.\n", "plain"},
      {"paragraph line after a soft break", "First line\nsecond \u2038line here\n", "line here"},
      {"heading", "## A \u2038Title here\n", "Title"},
      {"heading starting with a tag", "## \u2038#tag heading\n", "#tag"},
      {"quote", "> quoted \u2038words here\n> second line\n", "words"},
      {"quote, second line", "> first\n> \u2038second line\n", "second"},
      {"nested quote", "> > deep \u2038word\n", "word"},
      {"callout title", "> [!note] My \u2038Title\n> body text\n", "Title"},
      {"callout body", "> [!warning] Careful\n> The \u2038body here\n", "body"},
      {"callout without title, body", "> [!note]\n> Nothing \u2038here\n", "here"},
      {"callout without title, title", "> [!\u2038note]\n> Nothing here\n", "Note"},
      {"folded callout title", "> [!faq]- Why \u2038this\n> Because.\n", "this"},
      {"callout holding a list", "> [!tip] Steps\n> - first\n> - second \u2038step\n", "step"},
      {"bullet item", "- In the still \u2038open window, press it.\n", "open"},
      {"bullet item, first letter", "- \u2038In the still open window\n", "In the"},
      {"task item", "- [ ] Go to \u2038the shop today\n", "the"},
      {"task item, first letter", "- [ ] \u2038Go to the shop\n", "Go to"},
      {"task item after a one-letter word", "- [ ] C \u2038Compiler information\n", "Compiler"},
      {"item of one-letter words", "- a \u2038b c\n", "b c"},
      {"done task", "- [x] C \u2038done thing\n", "done thing"},
      {"numbered item", "1. Select the \u2038source to download as needed.\n2. Two\n", "source"},
      {"numbered item, first letter", "1. \u2038Select the source\n2. Two\n", "Select"},
      {"numbered item from 10", "9. nine\n10. \u2038ten words\n", "ten words"},
      {"numbered item with digits and dots", "1. Version 1. 2. \u2038three\n", "three"},
      {"nested item", "- top\n  - nested \u2038child word\n", "child"},
      {"nested numbered item", "1. top\n   1. a \u2038b\n", "b"},
      {"loose item, second paragraph", "- first\n\n  second \u2038para\n", "para"},
      {"item holding a fenced block", "- [ ] A task\n  ```\n  let alpha = 1;\n  let \u2038beta = 2;\n  ```\n", "beta"},
      {"item holding an indented line", "- a\n  more \u2038text\n", "text"},
      {"indented code", "Text.\n\n    >>> yaml.load(stream)\n    >>> yaml.dump(data, Dumper=\u2038CDumper)\n",
       "CDumper"},
      {"indented code, first character", "Text.\n\n    \u2038>>> yaml.load(stream)\n", ">>> yaml"},
      {"fenced code, lines of markup", "```\n> quoted\n# hash\n- dash\n1. \u2038digits\n```\n", "digits"},
      {"fenced code, first character", "```sh\n\u2038# comment\n```\n", "# comment"},
      {"fenced code in a quote", "> ```\n> a\n> \u2038b\n> ```\n", "b\n"},
      {"table cell", "| a | b |\n|---|---|\n| cell | \u2038more |\n", "more"},
      {"table header", "| head | \u2038other |\n|---|---|\n| x | y |\n", "other"},
      {"table after a wrapped cell", table_after_wrapped_cell(false), "endword"},
      {"table after a wrapped first cell", table_after_wrapped_cell(true), "endword"},
      {"table cell with escapes", "| a | b |\n|---|---|\n| x \\| y | \u2038z |\n", "z"},
      {"table cell after a line break", "| a | b |\n|---|---|\n| x | y <br>  \u2038z w |\n", "z w"},
      {"footnote", "Text[^1].\n\n[^1]: See the \u2038appendix.\n", "appendix"},
      {"front matter key", "---\ntitle: My note\n\u2038tags: [a, b]\n---\n# H\n", "tags"},
      {"front matter value", "---\ntitle: My \u2038note\n---\n# H\n", "note"},
      {"front matter list item", "---\naliases:\n  - x\n  - \u2038why\n---\n", "why"},
      {"crowded paragraph", crowded_paragraph(false), "v669"},
      {"crowded paragraph, its next line", crowded_paragraph(true), "tail"},
      {"link label", "See [the \u2038docs](https://docs.example/the) now\n", "docs now"},
      {"wikilink label", "See [[Some page|\u2038page]] after\n", "page after"},
      {"inline code", "Use `\u2038code` here\n", "code"},
      {"highlight", "a ==marked \u2038words== b\n", "words"},
      {"comment before", "a %%hidden%% \u2038b\n", "b\n"},
      {"entity and escapes", "AT&amp;T and \\*\u2038star\\*\n", "star"},
      {"inline html", "Some <kbd>\u2038Ctrl</kbd> key\n", "Ctrl"},
      {"media", "See ![alt](\u2038pic.png) end\n", "pic.png"},
      {"after a rule", "a\n\n***\n\n- x \u2038y\n", "y\n"},
  };
  for (const Case& c : cases) {
    std::string note = c.note;
    // This is a byte index into the note. Once the mark is erased, the same index points at the
    // character that followed it, which is the one clicked.
    const std::size_t mark = note.find(CARET);
    // ASSERT leaves the whole test, so later cases don't run. Going on without a mark would make
    // erase throw.
    ASSERT_NE(mark, std::string::npos) << c.kind;
    note.erase(mark, CARET.size());
    Rendered r(note);
    const int click = r.find(c.click);
    // A negative result means the text wasn't found in the rendering, so it must not be used as a
    // buffer offset.
    ASSERT_GE(click, 0) << c.kind << ": " << c.click << " not in " << r.text;
    const auto block = block_at(r.doc, click);
    ASSERT_TRUE(block) << c.kind;
    const Block& b = r.doc.blocks[*block];
    // Needed only for the failure message; the check itself compares plain offsets.
    const std::string edit_text = block_edit_text(note, b.source_start, b.source_end).initial_text;
    // The mapping answers relative to the block's start, while the mark counts from the start of
    // the note. In "## A Title here" the block starts at 0 and the mark stood at 5, so 5 is
    // expected. If the wrong block were found and began after the mark, the subtraction would wrap
    // to a huge value and the comparison would fail.
    const std::size_t expected = mark - b.source_start;
    const std::size_t got = click_source_offset(r.buffer, r.doc, note, *block, click);
    // EXPECT rather than ASSERT, so one wrong offset is reported and the remaining cases still
    // run.
    EXPECT_EQ(got, expected) << c.kind << "\n  wanted " << with_caret(edit_text, expected) << "\n  got    "
                             << with_caret(edit_text, got);
  }
}

// Compares the rest of the edit text instead of a number, because the offset must count in the
// edit text and not in the note's bytes. One line end comes before "words" inside the item, so
// counting a \r that the edit text lacks would land one byte late and leave "ords". The exact
// match also requires the edit text to end without a line break.
TEST(ClickSourceOffset, CrlfLinesCountAsTheEditTextShowsThem) {
  const std::string note = "Intro\r\n\r\n- one\r\n  two words\r\n";
  Rendered r(note);
  const int click = r.find("words");
  const auto block = block_at(r.doc, click);
  ASSERT_TRUE(block);
  const Block& b = r.doc.blocks[*block];
  const std::string edit_text = block_edit_text(note, b.source_start, b.source_end).initial_text;
  EXPECT_EQ(edit_text.substr(click_source_offset(r.buffer, r.doc, note, *block, click)), "words");
}

// A one-line note has no block 5, so the call must return 0 instead of reading past the block
// list.
TEST(ClickSourceOffset, AnIndexPastTheBlocksIsZero) {
  Rendered r("a\n");
  EXPECT_EQ(click_source_offset(r.buffer, r.doc, "a\n", 5, 0), 0u);
}

}  // namespace
}  // namespace vesk
