// Following the shown file on disk: watching it, reading it again after a
// change (twice, until two reads agree), and reloading or merging.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/document/save_plan.hpp"
#include "app/window/window_state.hpp"

namespace vesk {

inline constexpr guint RECHECK_AFTER_EVENT_MS = 80;
inline constexpr guint RECHECK_CONFIRM_MS = 60;

// Reads the whole file as UTF-8 text, telling a missing file from other failures.
DiskRead read_disk_text(const std::filesystem::path& path);

// (Re)starts the file monitor; none stops watching.
void watch_file(WindowState& w, const std::optional<std::filesystem::path>& path);
void stop_watching(WindowState& w);
void on_monitor_event(WindowState& w, GFile* file, GFile* other, GFileMonitorEvent event);
void schedule_disk_recheck(WindowState& w, guint delay_ms);
void disk_recheck_tick(WindowState& w);
void check_disk(WindowState& w);
// Takes a confirmed new text from disk: reload, merge and save, or a banner.
void on_disk_changed(WindowState& w, const std::string& disk);
// Puts a new document text into the window, keeping the reading place, or
// showing the block or line that holds `caret` (a source byte offset).
void replace_document_text(WindowState& w, std::string text, std::optional<std::size_t> caret);

}  // namespace vesk
