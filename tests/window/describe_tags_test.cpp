#include "app/diagnostics/describe_tags.hpp"

#include "app/window/document/document.hpp"
#include "support/test_support.hpp"
#include "window/window_fixture.hpp"

namespace vesk {
namespace {

class DescribeTags : public test::WindowFixture {};

TEST_F(DescribeTags, NamesTheTagsAtTheFirstOccurrence) {
  test::TempDir dir;
  test::write_file(dir / "n.md", "# Title\n\nplain Title and **bold**\n\n| head | b |\n|---|---|\n| cell | x |\n");
  open_document(*window, dir / "n.md", JumpTarget{});
  settle();
  const TagSet& tags = *window->tags;
  EXPECT_EQ(describe_tags_at(window->view, tags, "Title"), "\u201cTitle\u201d: body h1");  // the first one
  EXPECT_EQ(describe_tags_at(window->view, tags, "bold"), "\u201cbold\u201d: body strong gap");
  // Table cells carry their layout's tag, named by its index and last: it has the highest priority.
  const std::string cell = describe_tags_at(window->view, tags, "cell");
  EXPECT_TRUE(cell.starts_with("\u201ccell\u201d: body ")) << cell;
  EXPECT_TRUE(cell.ends_with(" table:0")) << cell;
  EXPECT_EQ(describe_tags_at(window->view, tags, "Nowhere"), "\u201cNowhere\u201d not found");
  EXPECT_EQ(describe_tags_at(window->view, tags, "title"), "\u201ctitle\u201d not found");  // case matters
}

}  // namespace
}  // namespace vesk
