// Picking an edit back up after the disk's version replaced the note's text
// (document/disk.cpp ends it first, through the window's hooks).
#pragma once

#include <cstddef>
#include <string>

#include "app/window/window_state.hpp"

namespace vesk {

// `splice` is where the edit's text went into the new source, `trivial` when
// it held nothing of its own, `edited` its text as it stands in the source.
void resume_edit(WindowState& w, const EndedEdit& ended, std::size_t splice, bool trivial, const std::string& edited);

}  // namespace vesk
