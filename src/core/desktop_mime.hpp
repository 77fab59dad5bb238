// The default application for Markdown files, through xdg-mime, with the
// earlier default remembered so that it can be given back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop.hpp"
#include "core/result.hpp"
#include "core/xdg.hpp"

namespace vesk {

struct MarkdownDefaultRequest {
  XdgDirs dirs;
  bool restore = false;  // give the default back to the recorded application
  std::filesystem::path package_entry = PACKAGE_DESKTOP_ENTRY;
};

// A desktop file id names a file inside an applications folder: no '/'.
bool is_desktop_id(std::string_view id);

std::optional<std::string> xdg_mime_query_default();
Status xdg_mime_set_default(const std::string& id);

// <state>/vesk/markdown-default, trimmed; none when missing or empty.
std::optional<std::string> recorded_markdown_default(const std::filesystem::path& state);

// The text of <directory>/applications/<id>; none for an id with '/'.
std::optional<std::string> read_application_entry(const std::filesystem::path& directory, std::string_view id);

// The Name= of the id's entry in the data folders, else the id without ".desktop".
std::string desktop_app_name(const std::filesystem::path& data, std::string_view id);

// Makes vesk the default (recording the earlier one) or restores the earlier
// one. Gives the message to show, or an error text.
Result<std::string> switch_markdown_default(const MarkdownDefaultRequest& request);

}  // namespace vesk
