// Writing a window's document back to its file: on ctrl s, on leaving, on
// losing the focus, and one second after the last change while editing.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/window_state.hpp"
#include "core/result.hpp"

namespace vesk {

inline constexpr guint AUTOSAVE_MS = 1000;

// The buffer marks that bound the region being edited in place.
inline constexpr const char* EDIT_START_MARK = "vesk-edit-start";
inline constexpr const char* EDIT_END_MARK = "vesk-edit-end";

// The text between the edit marks, hidden text included; none without a live edit.
std::optional<std::string> live_edit_text(WindowState& w);
// The document text with the live edit spliced in.
std::string current_text(WindowState& w);

// True when the document needs no write, was written, or (forced) a change
// on disk was merged without a banner. Call with no live borrow of the window.
bool save_document(WindowState& w, bool forced);
// ctrl s: the user's choice wins over a disk banner; a file gone from disk is
// written again even when the text is unchanged.
void save_now(WindowState& w);

void schedule_autosave(WindowState& w);
void autosave_tick(WindowState& w);

// How notes are written; tests install one that fails. An empty writer
// restores `save_note`. Returns the previous one.
using NoteWriter = std::function<Status(const std::filesystem::path&, std::string_view)>;
NoteWriter set_note_writer(NoteWriter writer);

}  // namespace vesk
