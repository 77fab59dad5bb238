// Saving a note so that a reader never sees it half-written.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace vesk {

// Writes `text` through a temporary sibling ".vesk-<pid>-<hash of the name>~"
// renamed over the note (links resolved, mode kept, file and folder flushed).
// A note the user can't write is refused. When the folder refuses new files
// the note is written in place instead, keeping its old text when that fails.
// The first save in a folder also removes the temporaries that processes
// since ended (killed mid-save) left there.
Status save_note(const std::filesystem::path& path, std::string_view text);

// The temporary sibling that `save_note` writes `target` through.
std::filesystem::path save_note_temporary(const std::filesystem::path& target, pid_t pid);

}  // namespace vesk
