// app/window/switcher: the switcher. Its rows, commands, activating a row,
// new notes. May use app/window/reading and below.
//
// The switcher panel: opening and closing it, rebuilding its rows for the
// query, and moving the selection.
#pragma once

#include <gdk/gdk.h>

#include <filesystem>
#include <optional>

#include "app/window/switcher/switcher_row.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// The template chosen last in the new-note flow, shared by every window of
// the process; none: the blank note, or nothing chosen yet.
std::optional<std::filesystem::path>& last_template();

void open_switcher(WindowState& w, SwitcherMode mode);
void close_switcher(WindowState& w);
void refresh_switcher(WindowState& w);
void move_switcher_selection(WindowState& w, int delta);
// The entry's keys; false leaves the key to the entry.
bool on_switcher_key(WindowState& w, guint key, GdkModifierType state);
// Makes the window's switcher record and connects the entry's and the list's
// signals (done once, by build_window).
void connect_switcher(WindowState& w);

}  // namespace vesk
