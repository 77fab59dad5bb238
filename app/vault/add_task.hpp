// `-t TEXT`: adding a task to today's note, or to the note a file argument
// names, without opening a window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/arguments.hpp"
#include "core/immediate_reply.hpp"

namespace vesk {

// `text` with "- [ ] {task}" at its end: in the list its last line belongs
// to, else as a block of its own; in the text's own line ending.
std::string append_task(std::string_view text, std::string_view task);

// Adds the task to the target note and says where ("Added to …").
ImmediateReply add_task(const std::filesystem::path& directory, const std::vector<std::string>& files,
                        std::string_view task, const ArgumentContext& context);

}  // namespace vesk
