// Files that `vesk --setup` ships besides the Hyprland module and the
// desktop entry. Install writes exactly these texts; removal compares with them.
#pragma once

#include <span>
#include <string_view>

namespace vesk {

// <config>/omarchy/themed/vesk.css.tpl
std::string_view theme_template_text();
// <data>/bash-completion/completions/{vesk,vq}
std::string_view completion_script_text();
// What earlier versions shipped there: setup replaces, and removal deletes,
// an unedited copy of one of them.
std::span<const std::string_view> earlier_completion_script_texts();

}  // namespace vesk
