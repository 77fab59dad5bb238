// app/window: one window. This record is the hub every area shares; above it,
// in order: document < settings < editing < reading < switcher < input, then
// build_window.cpp, which puts them together. Each area includes only those
// before it: the record holds an upper area's own records through pointers
// that area frees, and an area calls one above it through WindowHooks.
// scroll_hold, the timing rule of a held place, sits beside the record.
//
// The records of one window and the document it shows.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/edit/active_edit.hpp"
#include "app/gobj.hpp"
#include "app/render/rendered_doc.hpp"
#include "app/render/styled_region.hpp"
#include "app/style/tags.hpp"
#include "app/style/theme.hpp"
#include "app/vault/templates.hpp"
#include "app/view/vesk_view.hpp"
#include "app/window/scroll_hold.hpp"

namespace vesk {

struct AppState;
struct NoteLoad;  // a long note going into the view a piece at a time (render_document.cpp)
struct WindowState;

// The records of the areas above, each freed by its area (in its .cpp).
struct SettingsPage;      // settings/settings_state.hpp
struct CompletionPopup;   // editing/completion_popup.hpp
struct SwitcherState;     // switcher/switcher_row.hpp
void free_settings_page(SettingsPage* page);
void free_completion_popup(CompletionPopup* popup);
void free_switcher_state(SwitcherState* state);

// What a window shows: nothing, a note (also every refusal page), or a code
// or text file with its optional language.
struct DocumentKind {
  enum class Kind : std::uint8_t { None = 0, Note = 1, Code = 2 };
  Kind kind = Kind::None;
  std::optional<std::string_view> language;  // code files only; a static name

  bool is_note() const { return kind == Kind::Note; }
  bool is_code() const { return kind == Kind::Code; }
  bool operator==(const DocumentKind&) const = default;
};

// Where to land after opening a document.
struct JumpTarget {
  struct Top {
    bool operator==(const Top&) const = default;
  };
  struct Heading {
    std::string text;
    bool operator==(const Heading&) const = default;
  };
  struct Line {
    std::uint64_t line = 1;  // 1-based source line
    bool operator==(const Line&) const = default;
  };
  struct Offset {
    std::int32_t offset = 0;  // buffer characters
    // Where that character's top goes, relative to the visible top; none:
    // near the top (8 % down).
    std::optional<std::int32_t> y;
    bool operator==(const Offset&) const = default;
  };
  std::variant<Top, Heading, Line, Offset> value;
  bool operator==(const JumpTarget&) const = default;
};

// The editing request that goes with opening a file that does not exist yet.
struct OpenEdit {
  std::string text;
  std::int64_t mode = -1;  // -1 none; 0 edit the block at offset; 1 new block after it; 2 at the end
  std::size_t offset = 0;
};

// One back or forward entry: a note and where the reader was in it.
struct HistoryEntry {
  std::optional<std::size_t> block;  // the selected block then
  std::filesystem::path path;
  std::int32_t top = 0;  // character offset at the top of the visible area
  std::int32_t y = 0;    // that character's top relative to the visible top, so back lands exactly
  bool operator==(const HistoryEntry&) const = default;
};

// A web link waiting for a second activation, and when it was first activated.
struct LinkConfirm {
  std::string url;
  std::int64_t at = 0;  // monotonic microseconds
};

// A find hit in the view's buffer, in characters; end exclusive.
struct FindMatch {
  std::int32_t start = 0;
  std::int32_t end = 0;
  // A hit that goes on in a wrapped table cell's next line lies in pieces
  // with the row's other cells between them: those pieces, in reading order
  // (start is the first's, end the last's). Empty for a hit in one piece.
  std::vector<std::pair<std::int32_t, std::int32_t>> parts;
  bool operator==(const FindMatch&) const = default;
};

struct DocumentState {
  std::optional<std::filesystem::path> path;
  std::string source;
  std::string saved;
  std::optional<std::string> not_saved_banner;
  std::optional<std::string> disk_banner;
  // While the file holds a text the window couldn't take (binary, too long
  // to show): the text the window had in step with the file before. While
  // the window's text is still that, nothing in it is the user's to save.
  std::optional<std::string> before_untaken;
  // Only the start of the file is shown: all of it would take more memory
  // than the machine can spare.
  std::optional<std::string> partial_banner;
  std::optional<std::filesystem::path> moved_path;
  std::optional<std::string> pending_read;
  Ref<GFileMonitor> monitor;
  RenderedDoc rendered;  // empty while `loading`
  std::shared_ptr<NoteLoad> loading;
  // Keys, clicks and the ends of actions that need all of a long note, in
  // the order they came; they run once `loading` is over.
  std::vector<std::function<void(WindowState&)>> waiting;
  std::optional<std::string> message;
  std::optional<std::string> new_note_title;  // waiting for a template choice
  TitleFrom new_note_from = TitleFrom::Link;   // where that title came from
  Theme theme;

  std::optional<std::size_t> selection_anchor;
  std::vector<FindMatch> find_matches;  // buffer order
  std::size_t current_match = 0;
  // Stacks (top last); they outlive the document, for the window's life.
  std::vector<HistoryEntry> back;
  std::vector<HistoryEntry> forward;
  std::optional<LinkConfirm> link_confirm;
  DocumentKind kind;
  std::optional<std::int64_t> discard_prompt_at;  // no prompt pending: absent
  Source autosave_timer;
  Source recheck_timer;
  Source rehighlight_timer;
  Source message_timer;
  bool crlf = false;
  bool readable = false;
  bool on_disk = false;
  bool wrap = false;
  bool hide_done = false;
};

// A spot of the text held at a screen height while the layout settles.
struct PendingScroll {
  MarkRef mark;
  std::int32_t y = 0;          // wanted y, relative to the visible top
  bool line_top = false;       // measure the top of the mark's line, not of its character
  HoldTimes times;
};

// An edit taken out of the buffer: what it was, its text, and its caret.
struct EndedEdit {
  ActiveEdit edit;
  std::string text;
  std::size_t caret = 0;  // bytes of `text` before the caret
};

// Calls from an area into one above it, which it may not include; each is
// set to that area's function where the window is put together
// (build_window.cpp).
struct WindowHooks {
  // document -> editing
  // Every buffer made for the view: changes and the cursor stay inside an edit's region.
  std::function<void(WindowState&, GtkTextBuffer*)> guard_buffer;
  // Takes the live edit out of the buffer, if there is one.
  std::function<std::optional<EndedEdit>(WindowState&)> end_edit;
  // Puts the live edit into the source.
  std::function<void(WindowState&)> commit_edit;
  // Picks an ended edit back up on the note's new text: `splice` is where its
  // text went in, `trivial` when it had nothing of its own, `edited` its text.
  std::function<void(WindowState&, const EndedEdit&, std::size_t splice, bool trivial, const std::string& edited)>
      resume_edit;
  // Starts the edit that goes with opening a new file.
  std::function<void(WindowState&, const OpenEdit&)> start_open_edit;
  // The selected blocks (first, last), for the status line.
  std::function<std::optional<std::pair<std::size_t, std::size_t>>(WindowState&)> block_selection;
  // editing -> switcher: its keys work inside an edit too.
  std::function<void(WindowState&, bool notes_only)> open_switcher;
  // reading -> switcher: a link to a missing note creates it as the switcher does.
  std::function<void(WindowState&, std::string_view title, TitleFrom from)> start_new_note;
};

struct WindowState : std::enable_shared_from_this<WindowState> {
  GtkApplicationWindow* window = nullptr;
  VeskView* view = nullptr;
  GtkScrolledWindow* scroller = nullptr;
  GtkLabel* message_label = nullptr;
  GtkLabel* find_prompt = nullptr;
  GtkLabel* mode_label = nullptr;
  GtkEntry* find_entry = nullptr;
  GtkBox* switcher = nullptr;
  GtkEntry* switcher_entry = nullptr;
  GtkListBox* switcher_list = nullptr;
  GtkOverlay* overlay = nullptr;
  WindowHooks hooks;
  Owned<SettingsPage, free_settings_page> settings;  // built on first use
  Owned<SwitcherState, free_switcher_state> switcher_state;  // made with the window
  std::shared_ptr<TagSet> tags;
  GtkTextTagTable* tag_table = nullptr;  // owned by `tags`
  DocumentState doc;
  std::optional<ActiveEdit> edit;
  // The wikilink completion popup: built on first use, kept for the window's life.
  Owned<CompletionPopup, free_completion_popup> completion;
  // Tags of the edited region's first and last line (the block's spacing),
  // kept beside `edit`; the tags belong to `tags`.
  std::vector<GtkTextTag*> edit_first_line_tags;
  std::vector<GtkTextTag*> edit_last_line_tags;
  // The edited region's styling, kept between restyles.
  std::unique_ptr<StyledRegion> edit_style;
  std::optional<std::filesystem::path> last_rendered;
  std::optional<PendingScroll> pending_scroll;
  // The view's tick callback queued for the next frame while a scroll or the
  // cursor is held: it ends itself, and GTK drops it with the view.
  guint hold_tick = 0;
  GtkPicture* still = nullptr;

  std::int64_t edit_refused_at = 0;
  Source resize_timer;
  std::uint32_t cursor_keep_frames = 0;
  bool pending_g = false;
  bool click_acted = false;
  bool suppress_changed = false;
  bool relayout_pending = false;
  bool scroll_requested = false;
  // The widgets are destroyed; the record may live on while something holds it.
  bool destroyed = false;
};

// Runs `f(window)` when the window and its widgets still exist.
template <class F>
auto with_window(const std::weak_ptr<WindowState>& weak, F&& f) {
  if (auto w = weak.lock(); w && !w->destroyed) f(*w);
}

}  // namespace vesk
