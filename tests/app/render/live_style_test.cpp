// Styling the Markdown source shown while editing.
#include "app/render/live_style.hpp"

#include <gtest/gtest.h>

#include <string>

#include "render_fixture.hpp"

namespace vesk {
namespace {

// The source styled on its own in a fresh buffer.
struct Styled : test::Rendered {
  // The base constructor supplies an empty buffer, so offset 0 is the start of the source. Setting
  // text to the source itself lets tagged() search it, since styling shows the Markdown as
  // written; render() is not called, so doc stays empty.
  explicit Styled(const std::string& source) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_insert(buffer, &end, source.data(), static_cast<int>(source.size()));
    text = source;
    style_source(make_style_context(buffer, *tags, text, 0));
  }
  // Whether every character of the first `piece` carries `tag`.
  bool tagged(const std::string& piece, const std::string& tag, std::size_t from = 0) const {
    const auto at = text.find(piece, from);
    EXPECT_NE(at, std::string::npos) << piece;
    const auto start = g_utf8_pointer_to_offset(text.c_str(), text.c_str() + at);
    const auto length = g_utf8_strlen(piece.c_str(), -1);
    for (glong i = 0; i < length; ++i) {
      GtkTextIter it;
      gtk_text_buffer_get_iter_at_offset(buffer, &it, static_cast<int>(start + i));
      // One character without the tag settles the answer, so an expected false shows only that the
      // piece is not covered throughout. To prove a tag absent, pick a piece whose characters
      // should all lack it.
      if (!gtk_text_iter_has_tag(&it, lookup_tag(*tags, tag))) return false;
    }
    return true;
  }
};

TEST(LiveStyle, PunctuationIsFaintAndTheTextStyled) {
  struct Case {
    std::string source, piece, tag;
    bool expected;
  };
  // Pieces are looked up at their first occurrence, so "**" checks the opening marker only. The
  // ten-digit number stays plain because CommonMark list numbers have at most nine digits, and the
  // lone == before d opens no highlight.
  const Case cases[] = {
      {"## Title\n", "## ", "faint", true},
      {"## Title\n", "## Title", "h2", true},
      {"## Title\n", "Title", "faint", false},
      {"**bold** and __also__\n", "**", "faint", true},
      {"**bold** and __also__\n", "also", "strong", true},
      {"**bold** and __also__\n", "and", "strong", false},
      {"1. item\n", "1. ", "faint", true},
      {"10) item\n", "10) ", "faint", true},
      {"1234567890. item\n", "1234567890.", "faint", false},
      {"> [!warning]- Careful\n", "[!warning]-", "faint", true},
      {"> [!warning]- Careful\n", " Careful", "callout_title", true},
      {"> [!warning]- Careful\n", " Careful", "c_orange", true},
      {"a ==b== c ==d\n", "==b==", "hl", true},
      {"a ==b== c ==d\n", "d", "hl", false},
      {"see [[Note]] \u00e9 #tag\n", "Note", "wikilink", true},
      {"see [[Note]] \u00e9 #tag\n", "#tag", "tag", true},
      {"[[#Heading]] [text #in](u) #out\n", "#Heading", "tag", false},
      {"[[#Heading]] [text #in](u) #out\n", "#in", "tag", false},
      {"[[#Heading]] [text #in](u) #out\n", "#out", "tag", true},
      {"```rust\nfn main() {}\n```\n", "```rust", "faint", true},
      {"```rust\nfn main() {}\n```\n", "fn", "edit_mono", true},
      {"```rust\nfn main() {}\n```\n", "fn", "syn:keyword", true},
      {"---\ntitle: x #no\n---\nText\n", "#no", "tag", false},
      {"---\ntitle: x #no\n---\nText\n", "title", "edit_mono", true},
  };
  for (const auto& c : cases) {
    Styled s(c.source);
    EXPECT_EQ(s.tagged(c.piece, c.tag), c.expected) << c.source << " / " << c.piece << " / " << c.tag;
  }
}

// With no closing fence, the line after the opening one must still be coloured as code, and must
// not be taken for faint fence punctuation.
TEST(LiveStyle, AnUnclosedFenceRunsToTheEnd) {
  Styled s("```rust\nlet x = 1;\n");
  EXPECT_TRUE(s.tagged("let", "syn:keyword"));
  EXPECT_FALSE(s.tagged("let", "faint"));
}

}  // namespace
}  // namespace vesk
