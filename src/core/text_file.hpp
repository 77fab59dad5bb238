// Reading a small file whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk {

// The bytes of a regular file; none when it can't be read or isn't one
// (opened non-blocking, so a named pipe in the way can't hang the caller).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);
// As read_file_bytes, and none unless the bytes are valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace vesk
