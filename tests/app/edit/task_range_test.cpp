#include <gtest/gtest.h>

#include <vector>

#include "app/edit/task_range.hpp"

namespace vesk {
namespace {

struct FakeBlock {
  std::int32_t buffer_start, buffer_end;
  std::size_t source_start;
};

// Lines of the buffer end at 10, 20, 30...
std::int32_t line_end(std::int32_t offset) { return (offset / 10 + 1) * 10; }

TEST(TaskTextRange, ItemOfItsOwnBlockSpansTheBlockElseTheLine) {
  //                        0123456789012345678901234567
  const std::string source = "- [ ] tidy\n\n1. [x] call\n> - [ ] q\n";
  const std::vector<FakeBlock> blocks = {{0, 8, 0}, {12, 19, 12}, {25, 33, 24}};
  struct Case {
    const char* name;
    std::size_t task_offset;
    std::int32_t box;
    TaskTextRange want;
  } cases[] = {
      {"bullet item", 3, 2, {5, 8, std::pair{0, 9}}},
      {"numbered item", 16, 15, {18, 19, std::pair{12, 20}}},
      {"quote before the marker", 29, 27, {30, 30, std::nullopt}},
      {"box outside every block", 3, 40, {43, 50, std::nullopt}},
      {"task offset 0", 0, 2, {5, 10, std::nullopt}},
      // A box whose source lies before its block's start must not slice backwards.
      {"box before block start", 12, 15, {18, 20, std::nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(task_text_range(line_end, blocks, source, c.task_offset, c.box), c.want) << c.name;
}

TEST(TaskTextRange, MarkerMayBeFollowedOnlyBySpacesAndTabs) {
  EXPECT_TRUE(task_item_is_whole_block("  -\t[ ]", 0, 5));
  EXPECT_TRUE(task_item_is_whole_block("123456789) [ ]", 0, 12));
  EXPECT_FALSE(task_item_is_whole_block("1234567890) [ ]", 0, 13));
  EXPECT_FALSE(task_item_is_whole_block("- a [ ]", 0, 5));
  EXPECT_FALSE(task_item_is_whole_block("- [ ]", 0, 99));
}

}  // namespace
}  // namespace vesk
