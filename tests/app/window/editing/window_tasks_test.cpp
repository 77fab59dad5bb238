// The deciding halves of undo, task ticks, block selection and find in note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/document/edit_refusal.hpp"
#include "app/window/editing/apply_source.hpp"
#include "app/window/editing/selection.hpp"
#include "app/window/editing/tasks.hpp"
#include "app/window/reading/find.hpp"

namespace vesk {
namespace {

// Task marks at every "[" of the text, as rendering would record them.
std::vector<TaskMark> tasks_of(std::string_view text) {
  // A mark's source offset is the byte after the bracket, three past the dash. Whatever isn't a
  // space there counts as ticked, which also holds for the first byte of a wider character.
  std::vector<TaskMark> tasks;
  for (std::size_t i = text.find("- ["); i != std::string_view::npos; i = text.find("- [", i + 1))
    tasks.push_back({i + 3, static_cast<std::int32_t>(i), static_cast<std::uint8_t>(text[i + 3] != ' ')});
  return tasks;
}

using Changes = std::optional<std::vector<TaskChange>>;

// A change is the task's index and its new state. An empty list means the texts are equal, while
// no list means something other than a box changed, so the two must not be confused. Capital X
// ticks as well, and a box going from "x" to "X" would still differ in its byte.
TEST(TaskOnlyChanges, OnlyTaskBoxBytesTurnedToSpaceOrXAreTaskChanges) {
  const std::string before = "- [ ] one\n- [x] two\n- [ ] three\n";
  const auto tasks = tasks_of(before);
  struct Case {
    std::string after;
    Changes expected;
  } cases[] = {
      {"- [x] one\n- [x] two\n- [ ] three\n", std::vector<TaskChange>{{0, true}}},
      {"- [ ] one\n- [X] two\n- [X] three\n", std::vector<TaskChange>{{1, true}, {2, true}}},
      {"- [ ] one\n- [ ] two\n- [ ] three\n", std::vector<TaskChange>{{1, false}}},
      {before, std::vector<TaskChange>{}},
      {"- [x] one\n- [x] two\n- [ ] threE\n", std::nullopt},  // a tick and another edit
      {"- [y] one\n- [x] two\n- [ ] three\n", std::nullopt},  // not a box state
      {"- [x] one\n- [x] two\n- [ ] three\n\n", std::nullopt},  // length differs
  };
  for (const auto& c : cases) EXPECT_EQ(task_only_changes(before, c.after, tasks), c.expected) << c.after;
  // Without tasks no byte belongs to a box, so one changed letter is enough for no list.
  EXPECT_EQ(task_only_changes("plain", "plaiN", {}), std::nullopt);
}

// The check mark takes three bytes in UTF-8 and must be replaced as a whole by one space; changing
// a single byte would leave broken text behind. An index past the last task is refused.
TEST(ToggleTask, FlipsTheWholeMarkCharacterAndRefusesAnythingButABox) {
  const std::string text = "- [\u2713] wide mark\n- [ ] open\n";
  auto tasks = tasks_of(text);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(toggled_task_source(text, tasks, 0), "- [ ] wide mark\n- [ ] open\n");
  EXPECT_EQ(toggled_task_source(text, tasks, 1), "- [\u2713] wide mark\n- [x] open\n");
  EXPECT_EQ(toggled_task_source(text, tasks, 2), std::nullopt);
  // The offset now points at the bracket itself, and the byte before it is a space. A mark that no
  // longer fits the text must not lead to a write at the wrong place.
  tasks[1].source_offset -= 1;  // no "[" before it
  EXPECT_EQ(toggled_task_source(text, tasks, 1), std::nullopt);
}

// The block is the last one that starts at or before the box: 13 falls to the block at 10, and 4
// to the one at 0.
TEST(ToggleTask, TheCaretGoesToTheStartOfTheBlockHoldingTheBox) {
  std::vector<Block> blocks(2);
  blocks[0].source_start = 0;
  blocks[1].source_start = 10;
  EXPECT_EQ(task_caret(blocks, 13), 10u);
  EXPECT_EQ(task_caret(blocks, 4), 0u);
  blocks[0].source_start = 5;
  EXPECT_EQ(task_caret(blocks, 3), 3u);  // before every block: the offset itself
}

std::vector<Block> three_blocks() {
  // A paragraph, a list item with a nested item below it, and the nested item.
  std::vector<Block> b(3);
  // After the empty field come the block's own source range, then where it ends with its nested
  // items, first in the shown text and then in the source, then its own range in the shown text.
  // For the list item those are 11 to 20, 25 and 30, and 10 to 17.
  b[0] = {std::nullopt, 0, 10, 9, 10, 0, 9, 0};
  b[1] = {std::nullopt, 11, 20, 25, 30, 10, 17, 0};
  b[2] = {std::nullopt, 20, 30, 25, 30, 18, 25, 0};
  return b;
}

TEST(BlockSelection, ARunCoversNestedItemsAndATextSelectionCoversWholeBlocks) {
  const auto blocks = three_blocks();
  // The run ends at the list item, whose own source stops at 20, yet the range reaches 30 because
  // the nested item goes with it. The result holds the source range first and the shown range
  // after it. A run past the last block or with its ends swapped gives nothing.
  EXPECT_EQ(run_ranges(blocks, {0, 1}), (SelectionRanges{0, 30, 0, 25}));
  EXPECT_EQ(run_ranges(blocks, {2, 2}), (SelectionRanges{20, 30, 18, 25}));
  EXPECT_EQ(run_ranges(blocks, {1, 3}), std::nullopt);
  EXPECT_EQ(run_ranges(blocks, {2, 1}), std::nullopt);

  EXPECT_EQ(blocks_under(blocks, 5, 12), (BlockRun{0, 1}));  // parts of two blocks
  // An empty selection at the very end of a block still picks that block. One that reaches past
  // the text picks the blocks it does touch, and one wholly beyond it picks none.
  EXPECT_EQ(blocks_under(blocks, 9, 9), (BlockRun{0, 0}));
  EXPECT_EQ(blocks_under(blocks, 20, 40), (BlockRun{2, 2}));
  EXPECT_EQ(blocks_under(blocks, 40, 50), std::nullopt);
}

TEST(BlockSelection, TickingARunTicksTheOpenTasksOrUnticksWhenAllAreTicked) {
  const std::string text = "- [ ] a\n- [x] b\n- [ ] c\npara\n";
  const auto tasks = tasks_of(text);
  // One open task in the range is enough to tick. The one already ticked is left alone and not
  // counted, so two change.
  TaskToggle some = toggle_tasks_in(text, tasks, 0, text.size());
  EXPECT_EQ(some.text, "- [x] a\n- [x] b\n- [x] c\npara\n");
  EXPECT_EQ(some.changed, 2u);
  EXPECT_TRUE(some.ticked);

  // The marks are collected anew because the old ones still carry the states from before the
  // toggle.
  TaskToggle all = toggle_tasks_in(some.text, tasks_of(some.text), 0, text.size());
  EXPECT_EQ(all.text, "- [ ] a\n- [ ] b\n- [ ] c\npara\n");
  EXPECT_EQ(all.changed, 3u);
  EXPECT_FALSE(all.ticked);

  // Each task line takes 8 bytes, so 8 to 16 is the second line alone and its neighbours stay as
  // they are. From 24 on there is just the paragraph, with nothing to change.
  EXPECT_EQ(toggle_tasks_in(text, tasks, 8, 16).text, "- [ ] a\n- [ ] b\n- [ ] c\npara\n");  // only "b": unticked
  EXPECT_EQ(toggle_tasks_in(text, tasks, 8, 16).changed, 1u);
  EXPECT_EQ(toggle_tasks_in(text, tasks, 24, text.size()).changed, 0u);
}

TEST(BlockSelection, TheDeletionMessageCountsBlocks) {
  EXPECT_EQ(deleted_message(1), "Deleted 1 block \u00b7 u brings it back");
  EXPECT_EQ(deleted_message(3), "Deleted 3 blocks \u00b7 u brings them back");
}

// A match counts from its start: 40 still finds the one at 40, while 41 goes on to the one at 90.
// Past the last start the search begins again at the first, and stepping wraps at both ends.
TEST(FindInNote, TheCurrentMatchStartsAtTheTopOfTheViewAndSteppingWraps) {
  const std::vector<FindMatch> matches{{5, 6}, {40, 41}, {90, 91}};
  EXPECT_EQ(first_match_from(matches, 0), 0u);
  EXPECT_EQ(first_match_from(matches, 40), 1u);
  EXPECT_EQ(first_match_from(matches, 41), 2u);
  EXPECT_EQ(first_match_from(matches, 91), 0u);  // all above
  EXPECT_EQ(stepped_match(2, 1, 3), 0u);
  EXPECT_EQ(stepped_match(0, -1, 3), 2u);
  EXPECT_EQ(stepped_match(1, 1, 3), 2u);
}

// The first row has both facts false and still says there is nothing to edit, and the second has
// an unread text too but names stdin, so the earlier reason wins. The notes-only rule comes last
// and stops code files alone.
TEST(EditRefusal, RefusalsComeInOrder) {
  using K = DocumentKind::Kind;
  struct Case {
    EditableFacts facts;
    bool notes_only;
    std::optional<std::string_view> expected;
  } cases[] = {
      {{{K::None, std::nullopt}, false, false}, false, "Nothing to edit"},
      {{{K::Note, std::nullopt}, false, false}, false, "stdin can't be edited"},
      {{{K::Note, std::nullopt}, true, false}, false, "This file couldn't be read, so it can't be edited"},
      {{{K::Code, std::nullopt}, true, true}, true, "That works in notes"},
      {{{K::Code, std::nullopt}, true, true}, false, std::nullopt},
      {{{K::Note, std::nullopt}, true, true}, true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_refusal(c.facts, c.notes_only), c.expected);
}

}  // namespace
}  // namespace vesk
