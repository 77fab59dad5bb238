// Why a window's document can't be changed right now, if it can't.
#pragma once

#include <optional>
#include <string_view>

#include "app/window/window_state.hpp"

namespace vesk {

struct EditableFacts {
  DocumentKind kind;
  bool has_path = false;
  bool readable = false;
};

// The message that refuses a change; `notes_only` also refuses code files.
std::optional<std::string_view> edit_refusal(const EditableFacts& facts, bool notes_only);
std::optional<std::string_view> edit_refusal(const WindowState& w, bool notes_only);

// Shows the refusal, if any; true when the change may go ahead.
bool may_edit(WindowState& w, bool notes_only);

}  // namespace vesk
