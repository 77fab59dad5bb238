// What a key does in reading mode and in block selection: pure decisions over
// the key value and the modifiers, applied by the window's key handler.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

namespace vesk {

enum class ReadingAction : std::uint8_t {
  None,  // not handled: the key goes on to the focused widget
  ShowSettings,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  SwitcherEverything,
  SwitcherNotes,
  SwitcherHeadings,
  Save,
  Undo,
  Redo,
  Back,
  Forward,
  EditNoteSource,
  MoveItemDown,
  MoveItemUp,
  NextBlock,
  PreviousBlock,
  ScrollDown,
  ScrollUp,
  PageDown,
  PageUp,
  Top,
  End,
  RememberG,
  FollowLink,
  Activate,
  OpenFind,
  NextMatch,
  PreviousMatch,
  ToggleSelection,
  ToggleHideDone,
  ToggleWrap,
  ToggleTask,
  CopyBlock,
  EditBlock,
  NewBlockBelow,
  Reload,
  Close,
  FocusMode,
  Escape,
};

// `after_g`: the previous reading key was a plain "g". Shift is part of the
// key value ("G", "N"), so only ctrl and alt make a key not plain.
ReadingAction reading_action(guint key, bool ctrl, bool alt, bool after_g, bool is_note);

enum class SelectionAction : std::uint8_t { None, Delete, Edit, ToggleTasks, Copy, Clear };

// Keys of an active block selection (neither ctrl nor alt held); None goes on
// to the reading map.
SelectionAction selection_action(guint key);

// Pixels that "j" and "k" scroll a code file.
inline constexpr double LINE_SCROLL_PX = 60.0;
// Share of a page that space and "b" scroll.
inline constexpr double PAGE_SCROLL_SHARE = 0.9;

}  // namespace vesk
