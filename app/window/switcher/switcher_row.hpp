// The switcher's records: its mode, the command ids, the row payloads kept
// parallel to the list box's rows, and what a window keeps of its switcher.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/window/editing/note_choices.hpp"

namespace vesk {

enum class SwitcherMode : std::uint8_t { Everything = 0, Notes = 1, Headings = 2, Templates = 3 };

// Index into COMMANDS.
enum class CommandId : std::uint8_t {
  Back,
  Forward,
  Outline,
  FindInNote,
  FocusMode,
  CopyBlock,
  EditBlock,
  EditNoteSource,
  WrapLines,
  NewBlockBelow,
  ToggleTask,
  UncheckAllTasks,
  HideDoneTasks,
  Undo,
  Redo,
  CopyFilePath,
  OpenInObsidian,
  EditInEditor,
  DailyNote,
  Reload,
  Settings,
  Close,
};

struct SwitcherRow {
  struct Note {
    std::filesystem::path path;
    bool operator==(const Note&) const = default;
  };
  struct NewNote {
    std::string title;  // the query, trimmed
    bool operator==(const NewNote&) const = default;
  };
  struct Template {
    std::optional<std::filesystem::path> path;  // none: the blank note
    bool operator==(const Template&) const = default;
  };
  struct Heading {
    std::int32_t offset = 0;  // buffer characters
    bool operator==(const Heading&) const = default;
  };
  struct Command {
    CommandId id{};
    bool operator==(const Command&) const = default;
  };
  struct Header {
    bool operator==(const Header&) const = default;
  };
  std::variant<Note, NewNote, Template, Heading, Command, Header> value;

  bool is_header() const { return std::holds_alternative<Header>(value); }
  bool operator==(const SwitcherRow&) const = default;
};

// A window's switcher, made with the window.
struct SwitcherState {
  std::vector<SwitcherRow> rows;    // parallel to the list's rows
  std::optional<KeptNotes> notes;   // while it is open
  SwitcherMode mode = SwitcherMode::Everything;
};

}  // namespace vesk
