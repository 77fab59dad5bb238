// app/window/document: the document and its file. Open, read, save, follow the
// disk, render into the window, patch, status, layout, scrolling, jumps,
// history, folds. May use the window record and app/view and below.
//
// Opening a file into a window, leaving it, and saving it.
#pragma once

#include <filesystem>

#include "app/window/document/save.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

void open_document(WindowState& w, const std::filesystem::path& path, const JumpTarget& target,
                   const OpenEdit& edit = {});
// True when the window may leave its document (saved, or a repeated leave).
bool confirm_leave(WindowState& w);
void reload_document(WindowState& w);
void open_from_request(WindowState& w, const std::filesystem::path& path, const JumpTarget& target,
                       bool record_history);

// "New note in notes · saved once you type" and the like.
std::string new_file_message(const std::optional<std::filesystem::path>& vault, const std::filesystem::path& path);

}  // namespace vesk
