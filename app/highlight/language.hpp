// The language name of a fenced code block, a code file's extension or its
// "#!" line: one of the seventeen names highlight_code knows.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {

// Word (compared after lower-casing) and the language name it gives.
extern const std::array<std::pair<std::string_view, std::string_view>, 45> FENCE_LANGUAGES;

// The returned names are static texts that live for the whole run.
std::optional<std::string_view> language_for_fence(std::string_view info);
std::optional<std::string_view> language_from_shebang(std::string_view file_text);

// The text of the buffer line holding `offset`, without its line break,
// including text tagged hidden.
std::string line_text_at(GtkTextBuffer* buffer, int offset);

}  // namespace vesk
