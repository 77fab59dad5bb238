// Reading a small file whole as UTF-8 text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk {

// None when the file cannot be read or is not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace vesk
