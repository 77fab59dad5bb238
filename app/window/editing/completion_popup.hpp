// The wikilink completion popup of a window: shown under the cursor while a
// link's name is typed, never focused; the window's keys drive it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window/editing/complete.hpp"
#include "app/window/editing/note_choices.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

// The popup's widgets and rows, built on first use and kept for the window's
// life, and the vault's notes while one link's name is typed.
struct CompletionPopup {
  GtkBox* popup = nullptr;  // an overlay child of WindowState::overlay
  GtkListBox* list = nullptr;
  std::vector<std::string> inserts;           // per row: what accepting it inserts
  std::optional<std::int32_t> dismissed_at;   // the query start at which Escape hid it
  std::int32_t query_start = 0;               // buffer characters, just after the "[["
  std::optional<CompletionQuery> shown_for;   // the query its rows are for, while shown
  bool accepting = false;  // its own buffer change must not rebuild the rows it came from
  std::optional<KeptNotes> notes;  // listed for the link being typed
  std::int32_t notes_at = 0;       // where that link's name starts
};

// Shows, refreshes or hides the popup for the text before the cursor.
void update_completion(WindowState& w);
void on_cursor_moved(WindowState& w);
void accept_completion(WindowState& w);
void move_completion_selection(WindowState& w, int delta);
void hide_completion(WindowState& w);
bool completion_visible(const WindowState& w);
// The popup's keys while editing; false passes the key on to the edit keys.
bool on_completion_key(WindowState& w, guint key, GdkModifierType state);

}  // namespace vesk
