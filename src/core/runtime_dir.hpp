// The private folder for the socket, the service log and captured input.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace vesk {

Result<std::filesystem::path> runtime_dir();

}  // namespace vesk
