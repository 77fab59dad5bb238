// Reading a file for a window, and deciding what kind of document it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/window_state.hpp"

namespace vesk {

inline constexpr std::uint64_t MAX_FILE_BYTES = 67108864;  // 64 MiB

struct FileRead {
  std::string content;                 // the text, or the refusal page
  std::optional<std::string> refusal;  // why it can't be shown
  bool new_file = false;               // missing, but may be created
};

// Reads the whole file as UTF-8 text, refusing what a window can't show.
FileRead read_document_file(const std::filesystem::path& path,
                            const std::optional<std::filesystem::path>& vault);
std::string refusal_page(std::string_view reason, std::string_view display);

// A capture of piped input: a regular file of ours named like one, directly
// in the runtime folder.
bool is_capture_file(const std::filesystem::path& path);

DocumentKind classify_document(const std::filesystem::path& path, std::string_view content);
// At least one CRLF, and CRLF for at least half of the line feeds.
bool is_crlf(std::string_view text);
// Whether `path` lies inside `folder`, component by component.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace vesk
