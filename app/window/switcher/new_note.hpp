// Creating a note from a title: choosing a template, working out the first
// text and where editing starts, and opening it as a new file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/window_state.hpp"

namespace vesk {

// The file name without its extension (a name starting with "." or without
// one is kept whole); empty without a normal last component.
std::string note_name_of(const std::filesystem::path& path);

// The first text and the editing request: a heading with the name, or the
// template (already expanded) with its title line filled in. Without a usable
// template, pass none.
OpenEdit new_note_edit(std::string_view name, const std::optional<std::string>& expanded_template);

// "Start “Meeting” from a template" for "work/Meeting".
std::string template_placeholder(std::string_view title);

// A typed title is used as typed; one from a link stays inside the vault.
void start_new_note(WindowState& w, std::string_view title, TitleFrom from);
void create_note(WindowState& w, std::string_view title, const std::optional<std::filesystem::path>& template_path,
                 TitleFrom from);

}  // namespace vesk
