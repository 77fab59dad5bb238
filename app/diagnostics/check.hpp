// `vesk-app --check`: renders every note of the vault the way a window would
// and reports rendered lines that still show Markdown syntax and blocks whose
// source range does not map back to the note.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/style/theme.hpp"

namespace vesk {

// Searched in each rendered line, in this order.
inline constexpr std::array<std::string_view, 7> CHECK_MARKERS = {"[[", "]]", "%%", "> [!", "```", "**", "=="};

// What one note adds to the check.
struct NoteCheck {
  std::vector<std::string> reports;  // "    line N: …" then "    block at bytes …", in that order
  std::uint32_t blocks = 0;
  std::uint32_t bad_blocks = 0;
  double render_ms = 0;
};

// Renders `text` into a fresh buffer with the theme's tag colours and checks it.
NoteCheck check_note(std::string_view text, const Theme& theme);

struct CheckReply {
  int status = 0;
  std::string text;
};

// The whole check of the vault found by vault_path(): "no vault\n" when there
// is none. The status is always 0.
CheckReply check_vault();

// The report for the vault at `vault` (notes newest first).
std::string check_vault_report(const std::filesystem::path& vault);

}  // namespace vesk
