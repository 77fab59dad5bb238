// Reading-mode changes to a rendered note: ticking tasks, folding callouts,
// hiding ticked tasks, and copying a block's Markdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/window_state.hpp"

namespace vesk {

// The source with task `k`'s box flipped; none when there is no such task or
// the byte before its state character is not "[".
std::optional<std::string> toggled_task_source(std::string_view source, const std::vector<TaskMark>& tasks,
                                               std::size_t k);
// Where the caret goes after changing source byte `offset`: the start of the
// last block starting at or before it.
std::size_t task_caret(const std::vector<Block>& blocks, std::size_t offset);
// The first task whose box lies within the block; none without one.
std::optional<std::size_t> task_in_block(const std::vector<TaskMark>& tasks, const Block& block);

void toggle_task(WindowState& w, std::size_t task);
void toggle_task_here(WindowState& w);
// Shows new task states in the buffer without re-rendering.
void apply_task_states(WindowState& w, const std::vector<std::pair<std::size_t, bool>>& changes);

void toggle_callout(WindowState& w, std::size_t fold);
void toggle_hide_done(WindowState& w);

// The text without trailing white space, as a block is copied.
std::string_view trim_copied(std::string_view text);
void put_on_clipboard(WindowState& w, const std::string& text);
void copy_block(WindowState& w);

}  // namespace vesk
