// Installing a new text for the window's document: the one way the window
// changes a document outside typing. It records undo, saves and shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/render/rendered_doc.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// (task index, ticked)
using TaskChange = std::pair<std::size_t, bool>;

// The task boxes that turn `before` into `after` when nothing else differs:
// empty when the texts are equal, none when anything else changed.
std::optional<std::vector<TaskChange>> task_only_changes(std::string_view before, std::string_view after,
                                                         const std::vector<TaskMark>& tasks);

// `caret` is a byte offset into `text` where the change happened.
void apply_source(WindowState& w, std::string text, std::size_t caret, bool record);

// Undo (true) or redo (false) the newest change of the window's file.
void undo_redo(WindowState& w, bool undo);

}  // namespace vesk
