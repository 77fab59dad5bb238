// The right-hand status text: a transient message, a lasting banner, or the
// window's mode with its counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/window_state.hpp"

namespace vesk {

inline constexpr guint MESSAGE_MS = 1800;
inline constexpr guint PROMPT_MS = 5000;

struct StatusInputs {
  std::optional<std::string> message, not_saved_banner, disk_banner, partial_banner;
  DocumentKind kind;
  bool editing = false, whole_note = false;
  bool waiting = false;  // a key, click or edit waits for the rest of a long note
  bool readable = false, on_disk = false, hide_done = false, focus_mode = false;
  std::uint64_t word_count = 0;       // lines, for a code file
  std::size_t buffer_lines = 0;       // lines of the view's buffer
  std::optional<std::size_t> selected_blocks;  // a block selection of that many blocks
  std::size_t find_matches = 0, current_match = 0;
  bool find_visible = false;
  std::string block_position;  // " · 3/12" or empty
  std::size_t tasks = 0, ticked = 0;
};

struct StatusText {
  std::string text;
  bool edit = false;
  bool error = false;
  bool operator==(const StatusText&) const = default;
};

StatusText status_text(const StatusInputs& in);

void update_status(WindowState& w);
void show_message(WindowState& w, std::string_view text, guint duration_ms = MESSAGE_MS);

}  // namespace vesk
