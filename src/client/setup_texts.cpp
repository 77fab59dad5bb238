#include "client/setup_texts.hpp"

namespace vesk {

std::string_view theme_template_text() {
  // Raw strings: every byte up to the closing delimiter is shipped.
  return R"css(/* Omarchy renders this file into current/theme/vesk.css on every theme switch.
 * `vesk --setup` installed it into ~/.config/omarchy/themed/; a theme can
 * ship its own vesk.css instead. vesk reads the @define-color lines below and
 * falls back to its own reading of colors.toml for any colour left out.
 * Anything else is ordinary GTK CSS for vesk's windows (window.vesk, .status,
 * .palette).
 */

@define-color bg {{ background }};
@define-color text {{ foreground }};
@define-color heading {{ bright_foreground }};
@define-color text_dim {{ mix foreground background 28% }};
@define-color text_faint {{ mix foreground background 46% }};
@define-color surface {{ mix background foreground 4.5% }};
@define-color surface_2 {{ mix background foreground 9% }};
@define-color rule {{ mix background foreground 15% }};
@define-color accent {{ accent }};
@define-color selection {{ selection_background }};

/* Code, callouts and tags use the theme's own palette, mapped the way
 * Omarchy's helix.toml.tpl maps it, so code looks as it does in the Helix editor. */
@define-color red {{ red }};
@define-color yellow {{ yellow }};
@define-color green {{ green }};
@define-color cyan {{ cyan }};
@define-color blue {{ blue }};
@define-color magenta {{ magenta }};
)css";
}

std::string_view completion_script_text() {
  return R"sh(# bash completion for vesk and vq: vault notes by name, then files.
# bash-completion loads it on first use from ~/.local/share/bash-completion/completions/
# {vesk,vq} (symlinks here)
_vesk() {
    local cur prev words cword comp_args
    _comp_initialize -n := -- "$@" || return

    case $cur in
        -*)
            COMPREPLY=($(compgen -W '-e -t --today --settings --service --quit --setup --help --version' -- "$cur"))
            return
            ;;
        +*) return ;;
    esac

    local word REPLY
    if _comp_dequote "$cur"; then
        word=$REPLY
    else
        word=${cur#[\"\']}
    fi
    _comp_compgen_filedir
    [[ $word == [/.~]* ]] && return

    # Note names are quoted as file names are, spaces and all, also when no
    # file matched.
    compopt -o filenames 2>/dev/null
    local line
    while IFS= read -r line; do
        COMPREPLY+=("$line")
    done < <("${words[0]}" --complete "$word" 2>/dev/null)
}
complete -F _vesk vesk vq
)sh";
}

}  // namespace vesk
