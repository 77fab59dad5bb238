// What an in-place edit replaces in the note's source, and what it started from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk {

// What the edited region stands for.
enum class EditOrigin : std::uint8_t {
  NewBlock = 0,       // an empty block inserted below the current one
  NewListItem = 1,    // a new list item inserted below the current one
  ExistingBlock = 2,  // a block, or the whole text, already in the source
};

// The text side of a window's in-place edit; the window keeps the region's
// marks and line tags beside it.
struct ActiveEdit {
  // Block edits: the line breaks that followed the block inside its source
  // range; whole-note edits: the note's trailing line breaks; else empty.
  std::string trailer;
  // The region text as placed in the buffer when the edit began (LF endings).
  std::string initial_text;
  std::size_t source_start = 0;
  std::size_t source_end = 0;
  bool whole_file = false;  // a code file edited whole
  bool whole_note = false;  // the note's source edited whole
  EditOrigin origin = EditOrigin::ExistingBlock;
};

}  // namespace vesk
