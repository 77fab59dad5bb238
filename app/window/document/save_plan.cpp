/*
 * Decides what saving, rereading and quitting should do from plain values alone, leaving the
 * caller to touch windows and files. A changed file passes through `decide_disk_read` until two
 * reads agree, and `plan_disk_change` then works out the new text and any banner.
 */
#include "app/window/document/save_plan.hpp"

#include <cerrno>

#include "app/edit/merge.hpp"

namespace vesk {

std::string not_saved_banner(const Error& error) {
  std::string reason;
  switch (error.code) {
    case ENOENT:
      reason = "its folder is gone";
      break;
    case EACCES:
    case EPERM:
      reason = "you don't have permission to write it";
      break;
    case EROFS:
      reason = "the disk is read-only";
      break;
    case ENOSPC:
      reason = "the disk is full";
      break;
    default:
      // Cuts the system's suffix: "Input/output error (os error 5)" becomes "Input/output error".
      // Without the suffix `find` gives npos and the whole message stays.
      reason = error.message.substr(0, error.message.find(" (os error"));
  }
  return "NOT SAVED \u00b7 " + reason;
}

bool may_bump_updated(const ActiveEdit* edit) {
  if (!edit) return true;
  if (edit->whole_note || edit->whole_file) return false;
  // An edit of bytes 12 to 40 allows the date and one of 0 to 40 does not; 0 to 0 is a new empty
  // block and allows it.
  return edit->source_start != 0 || edit->source_end == 0;
}

SaveAfterRead save_after_read(const std::optional<std::string>& disk, std::string_view saved, bool forced) {
  // No disk text, whether the file is missing or unreadable, counts as nothing to merge, so the
  // write goes ahead.
  if (!disk || *disk == saved) return SaveAfterRead::Write;
  return forced ? SaveAfterRead::Merge : SaveAfterRead::Recheck;
}

DiskStep decide_disk_read(const DiskRead& read, std::string_view saved, const std::optional<std::string>& pending,
                          bool on_disk, const std::optional<std::string>& banner) {
  if (!read.text) {
    // A banner already showing is left alone, so repeated reads of a missing file do not replace
    // it.
    if (read.missing && on_disk && !banner) return {DiskAction::ShowMoved, false};
    return {DiskAction::Ignore, false};
  }
  DiskStep step;
  step.clear_moved = banner && banner->starts_with("MOVED");
  // The saved text is compared first, so a file that returns to it is settled whatever an earlier
  // read left pending.
  if (*read.text == saved)
    step.action = DiskAction::Settled;
  else if (pending && *pending == *read.text)
    step.action = DiskAction::Confirmed;
  else
    step.action = DiskAction::Wait;
  return step;
}

DiskChange plan_disk_change(std::string_view ours, std::string_view base, std::string_view disk, bool line_mode) {
  DiskChange change;
  // A NUL byte is looked for before anything else, so binary content is neither loaded nor merged.
  if (disk.find('\0') != std::string_view::npos) {
    change.kind = DiskChange::Kind::Binary;
    return change;
  }
  // With no changes of ours the disk's text is taken whole, under the default kind, Reload.
  if (ours == base) {
    change.text = disk;
    return change;
  }
  MergeResult merged = merge3(base, ours, disk, line_mode);
  change.kind = DiskChange::Kind::Merge;
  change.text = std::move(merged.text);
  change.caret = merged.conflict_at;
  // A banner marks a merge that must not be saved. One conflict in line mode sets
  // `CONFLICT_BANNER`; the same conflict otherwise only gives a message.
  if (merged.gave_up)
    change.banner = CHANGED_BANNER;
  else if (line_mode && merged.conflicts > 0)
    change.banner = CONFLICT_BANNER;
  else
    change.message = merged.conflicts > 0 ? "Changed here and on disk: kept both versions, yours first"
                                          : "Merged changes from disk";
  return change;
}

namespace {

std::string joined(const std::vector<std::string>& titles) {
  std::string names;
  // The separator goes before each title but the first: "A" and "B" give "A, B".
  for (const auto& title : titles) names += (names.empty() ? "" : ", ") + title;
  return names;
}

}  // namespace

QuitReply quit_reply(const std::vector<std::string>& unsaved) {
  if (unsaved.empty()) return {0, ""};
  return {1, "vesk: not quitting; these couldn't be saved: " + joined(unsaved) + "\n"};
}

std::string signal_end_log(std::string_view signal, const std::vector<std::string>& unsaved) {
  if (unsaved.empty()) return {};
  return "vesk: ending on " + std::string(signal) + "; these couldn't be saved: " + joined(unsaved) + "\n";
}

}  // namespace vesk
