// What a save or a change on disk does, decided without a window: the pure
// halves of saving and of following the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/edit/active_edit.hpp"
#include "core/result.hpp"

namespace vesk {

inline constexpr std::string_view MOVED_BANNER = "MOVED OR DELETED ON DISK \u00b7 ctrl s saves it here again";
inline constexpr std::string_view BINARY_BANNER = "BINARY ON DISK NOW \u00b7 ctrl s keeps yours, r takes the disk's";
inline constexpr std::string_view TOO_LONG_BANNER =
    "TOO LONG TO SHOW ON DISK NOW \u00b7 ctrl s keeps yours, r shows the start that fits";
inline constexpr std::string_view CHANGED_BANNER = "CHANGED ON DISK TOO \u00b7 ctrl s keeps yours, r takes the disk's";
inline constexpr std::string_view CONFLICT_BANNER = "CONFLICT MARKERS FROM A MERGE \u00b7 fix them, then ctrl s";

// "NOT SAVED · {reason}" for a failed write.
std::string not_saved_banner(const Error& error);

// The front matter's `updated:` date may change unless the edit covers the
// note's start: the whole note, a whole file, or a block beginning at byte 0
// that isn't a new empty block there.
bool may_bump_updated(const ActiveEdit* edit);

// After re-reading the file before a write: write over it, merge the disk's
// change (forced), or leave it to the disk re-check (not forced).
enum class SaveAfterRead { Write, Merge, Recheck };
SaveAfterRead save_after_read(const std::optional<std::string>& disk, std::string_view saved, bool forced);

// One read of the watched file.
struct DiskRead {
  std::optional<std::string> text;  // the whole file, when it was read as UTF-8
  bool missing = false;             // it isn't there
};

enum class DiskAction {
  Ignore,     // an unreadable file, or a missing one that needs no banner
  ShowMoved,  // gone from its path: the moved-or-deleted banner
  Settled,    // what the window last saved or read: nothing changed
  Confirmed,  // two reads agree on a new text: take it
  Wait,       // a new text seen once: read again in a moment
};
struct DiskStep {
  DiskAction action = DiskAction::Ignore;
  bool clear_moved = false;  // the file is back: the moved-or-deleted banner goes
};
DiskStep decide_disk_read(const DiskRead& read, std::string_view saved, const std::optional<std::string>& pending,
                          bool on_disk, const std::optional<std::string>& banner);

// What a confirmed new disk text does to the window's text.
struct DiskChange {
  enum class Kind { Binary, Reload, Merge } kind = Kind::Reload;
  std::string text;                  // the window's new text (Reload, Merge)
  std::optional<std::size_t> caret;  // the first conflict
  std::optional<std::string_view> banner;  // a merge that must not be saved
  std::string_view message;                // after the merge is saved
};
DiskChange plan_disk_change(std::string_view ours, std::string_view base, std::string_view disk, bool line_mode);

// The reply of `--quit` given the titles of the windows that couldn't be saved.
struct QuitReply {
  int status = 0;
  std::string text;
};
QuitReply quit_reply(const std::vector<std::string>& unsaved);

// The service log's line when a signal ends the process with windows that
// couldn't be saved (it ends all the same); empty when all were saved.
std::string signal_end_log(std::string_view signal, const std::vector<std::string>& unsaved);

}  // namespace vesk
