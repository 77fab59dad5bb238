#include <gtest/gtest.h>

#include <optional>
#include <random>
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

// The sweep finds what looking through the table for each box finds: the
// first block in table order that holds it, over random tables of nested,
// touching, empty and disordered blocks.
TEST(TaskTextRange, BlocksHoldingFindsTheFirstHolderOfEachBox) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 300; ++round) {
    std::vector<FakeBlock> blocks;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      const auto start = static_cast<std::int32_t>(rng() % 200);
      const auto end = start - 1 + static_cast<std::int32_t>(rng() % 30);  // start - 1: an empty block
      blocks.push_back({start, end, 0});
    }
    std::vector<std::int32_t> boxes;
    for (int i = static_cast<int>(rng() % 30); i > 0; --i) boxes.push_back(static_cast<std::int32_t>(rng() % 240) - 5);
    const auto found = blocks_holding(blocks, boxes);
    ASSERT_EQ(found.size(), boxes.size());
    for (std::size_t t = 0; t < boxes.size(); ++t) {
      std::optional<std::size_t> first;
      for (std::size_t b = 0; b < blocks.size() && !first; ++b)
        if (blocks[b].buffer_start <= boxes[t] && boxes[t] <= blocks[b].buffer_end) first = b;
      EXPECT_EQ(found[t], first) << "round " << round << ", box " << boxes[t];
    }
  }
}

}  // namespace
}  // namespace vesk
