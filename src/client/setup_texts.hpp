// Files that `vesk --setup` ships besides the Hyprland module and the
// desktop entry. Install writes exactly these texts; removal compares with them.
#pragma once

#include <string_view>

namespace vesk {

// <config>/omarchy/themed/vesk.css.tpl
std::string_view theme_template_text();
// <data>/bash-completion/completions/{vesk,vq}
std::string_view completion_script_text();

}  // namespace vesk
