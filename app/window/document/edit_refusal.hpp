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
  bool partial = false;  // only its start is shown
};

// The message that refuses a change; `notes_only` also refuses code files.
std::optional<std::string_view> edit_refusal(const EditableFacts& facts, bool notes_only);
std::optional<std::string_view> edit_refusal(const WindowState& w, bool notes_only);

// Why ctrl s writes nothing at all: no document, text piped in, or a file
// that couldn't be read (saving there must not say "Saved").
std::optional<std::string_view> save_refusal(const EditableFacts& facts);

// Shows the refusal, if any; true when the change may go ahead.
bool may_edit(WindowState& w, bool notes_only);

}  // namespace vesk
