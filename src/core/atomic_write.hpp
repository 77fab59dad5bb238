// Writing a file so that a reader never sees it half-written.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace vesk {

// Writes through a temporary sibling "<name>.vesk-tmp" renamed over the
// target; used for configuration and setup files.
Status write_atomic(const std::filesystem::path& path, std::string_view bytes);

// Writes all of `bytes` to `fd`, retrying interrupted writes.
Status write_all(int fd, std::string_view bytes);

}  // namespace vesk
