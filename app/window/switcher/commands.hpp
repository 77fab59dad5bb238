// The switcher's command table, and running one of its commands.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/rendered_doc.hpp"
#include "app/window/switcher/switcher_row.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

struct Command {
  std::string_view name;
  CommandId id;
  std::string_view shortcut;  // shown at the right of the row; empty when none
};

inline constexpr std::array<Command, 22> COMMANDS{{
    {"Back", CommandId::Back, "ctrl o"},
    {"Forward", CommandId::Forward, "ctrl i"},
    {"Outline: jump to a heading", CommandId::Outline, "tab"},
    {"Find in note", CommandId::FindInNote, "/"},
    {"Focus mode", CommandId::FocusMode, "f"},
    {"Copy block as markdown", CommandId::CopyBlock, "y"},
    {"Edit block", CommandId::EditBlock, "e"},
    {"Edit the whole note as source", CommandId::EditNoteSource, "ctrl e"},
    {"Wrap long lines (code)", CommandId::WrapLines, "w"},
    {"New block below", CommandId::NewBlockBelow, "o"},
    {"Toggle task", CommandId::ToggleTask, "x"},
    {"Uncheck all tasks", CommandId::UncheckAllTasks, ""},
    {"Hide or show done tasks", CommandId::HideDoneTasks, "h"},
    {"Undo", CommandId::Undo, "u"},
    {"Redo", CommandId::Redo, "ctrl r"},
    {"Copy file path", CommandId::CopyFilePath, ""},
    {"Open in Obsidian", CommandId::OpenInObsidian, ""},
    {"Edit in editor", CommandId::EditInEditor, ""},
    {"Today's daily note", CommandId::DailyNote, ""},
    {"Reload from disk", CommandId::Reload, "r"},
    {"Settings", CommandId::Settings, "ctrl ,"},
    {"Close", CommandId::Close, "q"},
}};

// The note with every ticked task box cleared, and how many were.
struct Unticked {
  std::string text;
  std::size_t count = 0;
};
Unticked untick_all(std::string_view source, const std::vector<TaskMark>& tasks);
std::string unticked_message(std::size_t count);

// obsidian://open?vault=..&file=.. for a note inside the vault, else none.
std::optional<std::string> obsidian_uri(const std::filesystem::path& vault, const std::filesystem::path& note);

// The editor launcher's argument list: the path travels as "$1", never inside
// the script.
std::vector<std::string> editor_command(const std::filesystem::path& path);

void run_command(WindowState& w, CommandId id);

}  // namespace vesk
