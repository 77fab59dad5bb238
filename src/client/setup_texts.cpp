/*
 * Holds two files that setup puts on the user's disk, a theme template and a bash completion
 * script, as literals whose views stay valid for the whole run. Setup compares installed copies
 * with these texts byte for byte, so even a changed space matters: a copy written before the
 * change no longer equals the current text. For the completion script, setup also checks
 * earlier_completion_script_texts(), so an old copy is updated or removed only if its text is
 * listed there. The theme template is compared on removal with its current text alone.
 */
#include "client/setup_texts.hpp"

namespace vesk {

// The double-brace expressions are written to disk as they stand. Nothing in C++ fills them in, so
// a mistake in one shows only when Omarchy renders the template. The text opens right after the
// parenthesis, so the file has no blank first line, and it must not contain a closing parenthesis
// followed by css and a double quote, which would end the literal early.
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

// In the script, _vesk is the entry point. It has _vesk_scan unquote the word, gathers paths from
// _vesk_files and note names from the command's own --complete, cuts off with _vesk_take what
// readline keeps on the line, and quotes the rest with _vesk_quote. Results pass through REPLY,
// the _vesk_ variables and the arrays files, leads, rests and quoted. These are locals of _vesk
// that its helpers see through bash's dynamic scoping, so a new one must be declared there or it
// leaks into the user's shell. leads and rests must grow together, since candidates are joined by
// index.
std::string_view completion_script_text() {
  return R"sh(# bash completion for vesk and vq: vault notes by name, then files.
# bash-completion loads it on first use from ~/.local/share/bash-completion/completions/
# {vesk,vq} (symlinks here)

# A vault may be shared, so its names are not to be trusted: every candidate
# is quoted here, inside the quote that was typed if any, and readline is told
# not to quote (it leaves $ and ` of file names bare). No word typed or listed
# is ever handed to a helper that evaluates it: files are listed here too.

# Reads WORD as the shell and readline will. Sets REPLY to it unquoted,
# _vesk_q to the quote left open at its end (or nothing), _vesk_keep to the
# start that readline leaves in place (up to that quote, or through the last
# unquoted word break such as : or =) and _vesk_kept to that start unquoted.
# Reads $'...' as written by _vesk_quote; fails on what only the shell can
# read (other $ and `) and on operators.
_vesk_scan() {
    local s=$1 c q= esc= out= i qkeep= qkept= bkeep= bkept=
    local breaks=${COMP_WORDBREAKS//[$' \t\n\'"']/}
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        if [[ $esc ]]; then
            esc=
            # In double quotes a backslash escapes only these.
            [[ $q == \" && $c != [\$\`\"\\$'\n'] ]] && out+=\\
            [[ $c == $'\n' ]] || out+=$c
        elif [[ $q == \' ]]; then
            if [[ $c == \' ]]; then q=; else out+=$c; fi
        elif [[ $c == \\ ]]; then
            esc=1
        elif [[ ! $q && $c == \$ && ${s:i+1:1} == \' ]]; then
            _vesk_ansi "${s:i+2}" || return 1
            out+=$REPLY
            ((i += 1 + _vesk_used))
        elif [[ $c == [\$\`] ]]; then
            return 1
        elif [[ $q ]]; then
            if [[ $c == \" ]]; then q=; else out+=$c; fi
        elif [[ $c == [\"\'] ]]; then
            q=$c qkeep=${s:0:i} qkept=$out
        elif [[ $c == [\;\&\|\<\>\(\)] ]]; then
            return 1
        else
            out+=$c
            [[ $breaks == *"$c"* ]] && bkeep=${s:0:i+1} bkept=$out
        fi
    done
    if [[ $q ]]; then
        _vesk_keep=$qkeep _vesk_kept=$qkept
    else
        _vesk_keep=$bkeep _vesk_kept=$bkept
    fi
    _vesk_q=$q REPLY=$out
}

# Reads the body of a $'...' quote at the start of TEXT, through its closing
# quote: sets REPLY to what it stands for and _vesk_used to the characters
# read. Fails on an escape it doesn't know and on a quote left open.
_vesk_ansi() {
    local s=$1 c i out= n
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        if [[ $c == \' ]]; then
            REPLY=$out _vesk_used=$((i + 1))
            return 0
        elif [[ $c != \\ ]]; then
            out+=$c
            continue
        fi
        ((++i))
        c=${s:i:1}
        case $c in
            a) out+=$'\a' ;; b) out+=$'\b' ;; [eE]) out+=$'\e' ;; f) out+=$'\f' ;;
            n) out+=$'\n' ;; r) out+=$'\r' ;; t) out+=$'\t' ;; v) out+=$'\v' ;;
            [\\\'\"?]) out+=$c ;;
            [0-7])
                n=${s:i:3}
                n=${n%%[!0-7]*}
                ((i += ${#n} - 1))
                # Only octal digits reach the format.
                printf -v c "\\$n"
                out+=$c
                ;;
            *) return 1 ;;
        esac
    done
    return 1
}

# Sets the array `quoted` to each of `rests` as shell words that read back as
# exactly it. With a QUOTE (" or ') the words open with it; with CLOSE they
# end the quote too. Each form quotes character by character, so the form of
# a common start is the common start of the forms. Whole arrays at once: a
# vault may list thousands of notes.
_vesk_quote() {
    local o="\"'" c="'\""
    quoted=("${rests[@]}")
    case $1 in
        \")
            quoted=("${quoted[@]//\"/"$o\"$c"}")
            quoted=("${quoted[@]//\\/"$o\\$c"}")
            quoted=("${quoted[@]//\$/"$o\$$c"}")
            quoted=("${quoted[@]//\`/"$o\`$c"}")
            quoted=("${quoted[@]//"!"/"$o"'!'"$c"}")
            ;;
        \') quoted=("${quoted[@]//\'/"'\''"}") ;;
        *)
            # Plain names stay bare; %q never writes a line break, and only
            # an empty rest comes out as '', which adds nothing. A name %q
            # writes as one $'...' (a tab, ESC, DEL...) is quoted character
            # by character instead, so that its start still quotes as a start.
            ((${#quoted[@]})) || return
            local joined i
            printf -v joined '%q\n' "${quoted[@]}"
            mapfile -t quoted <<<"${joined%$'\n'}"
            quoted=("${quoted[@]/#\'\'/}")
            for i in "${!quoted[@]}"; do
                [[ ${quoted[i]} == \$\'* ]] && _vesk_quote_each "${rests[i]}" && quoted[i]=$REPLY
            done
            return
            ;;
    esac
    quoted=("${quoted[@]/#/$1}")
    [[ ${2-} ]] && quoted=("${quoted[@]/%/$1}")
}

# Sets REPLY to TEXT quoted one character at a time.
_vesk_quote_each() {
    local s=$1 i c
    REPLY=
    for ((i = 0; i < ${#s}; i++)); do
        printf -v c %q "${s:i:1}"
        REPLY+=$c
    done
}

# Lists in `files` the entries whose path begins with WORD (unquoted), each
# folder with a / after it, as bash's own file completion does. WORD is taken
# literally but for a ~ or ~user before its first / when TILDE is set (typed
# bare, so the shell will read it as a home folder): names under it begin
# with that ~ again, and a bare ~user alone lists the matching users' home
# folders.
_vesk_files() {
    local word=$1 lead= home= path
    files=()
    if [[ $2 && $word == \~* ]]; then
        lead=${word%%/*}
        [[ ${lead:1} == *[![:alnum:]._-]* ]] && return
        if [[ $word != */* ]]; then
            mapfile -t files < <(compgen -u -- "${lead:1}")
            ((${#files[@]})) && files=("${files[@]/#/"~"}") && files=("${files[@]/%//}")
            return
        fi
        # Only letters, digits and ._- follow the ~: nothing else is read.
        eval "home=$lead"
        [[ $home == \~* ]] && return
    fi
    local paths=()
    # Separated by NUL: a name may hold a line break.
    mapfile -t -d '' paths < <(_vesk_list "$home${word:${#lead}}" 2>/dev/null)
    for path in "${paths[@]}"; do
        files+=("$lead${path:${#home}}")
    done
}

# Prints each path that begins with PATH, a folder with a / after it, each
# followed by a NUL; . and .. too when the name after the last / begins
# them, as bash's own file completion gives them. Called in a subshell: the
# glob settings it needs stay there, and the user's own (failglob, set -f,
# GLOBIGNORE, nocaseglob), which bash's own file completion doesn't heed
# either, stay as they were. Readline's settings, which it does heed, come
# in _vesk_nocase (the name after the last / matches in any case) and
# _vesk_nodot (hidden names only when that name begins with a dot).
_vesk_list() {
    set +f
    # Unsetting GLOBIGNORE switches dotglob off: it goes first.
    unset GLOBIGNORE
    shopt -s nullglob dotglob
    shopt -u failglob nocaseglob
    # Folders are opened as typed, as readline opens them: quoted, they are
    # no pattern. A dot typed still matches hidden names without dotglob.
    [[ $_vesk_nocase ]] && shopt -s nocaseglob
    [[ $_vesk_nodot ]] && shopt -u dotglob
    local path name=${1##*/} dot
    # The path is quoted: only the * is a pattern.
    for path in "$1"*; do
        [[ ${path##*/} == @(.|..) ]] && continue
        [[ -d $path ]] && path+=/
        printf '%s\0' "$path"
    done
    for dot in . ..; do
        path=${1%"$name"}$dot
        [[ $name && $dot == "$name"* && -d $path ]] && printf '%s/\0' "$path"
    done
}

# Sets REPLY to the first LENGTH characters of the candidate whose case
# readline gives the common start when it ignores case: the first, in its
# order, that begins with TYPED as typed, else the first.
_vesk_case() {
    local name first= same=
    for name in "${COMPREPLY[@]}"; do
        [[ ! $first || $name < $first ]] && first=$name
        [[ $name == "$2"* ]] && [[ ! $same || $name < $same ]] && same=$name
    done
    same=${same:-$first}
    REPLY=${same:0:$1}
}

# Splits NAME into the part typed before readline's word (left out: it stays
# on the line), a lead that stays bare (~ or ~user of a file under a home
# folder, when LEAD is set) and the rest to quote; appends lead and rest to
# `leads` and `rests`. A name that doesn't begin with what readline keeps is
# left out.
_vesk_take() {
    local name=$1 lead=
    if [[ ${2-} ]]; then
        lead=${name%%/*}
        name=${name:${#lead}}
    elif [[ $name == "$_vesk_kept"* ]]; then
        name=${name:${#_vesk_kept}}
    else
        return 1
    fi
    leads+=("$lead")
    rests+=("$name")
}

_vesk() {
    # The user's IFS (a : say) would split the option list wrongly.
    local IFS=$' \t\n' cur prev words cword comp_args
    if declare -F _comp_initialize >/dev/null; then
        _comp_initialize -n := -- "$@" || return
    else
        # bash-completion 2.11 (Debian 12) and older: not _init_completion,
        # which hands a word after a redirection to a helper that evaluates it.
        _get_comp_words_by_ref -n := cur prev words cword || return
    fi

    case $cur in
        -*)
            COMPREPLY=($(compgen -W '-e -t --today --settings --service --quit --setup --help --version' -- "$cur"))
            return
            ;;
        +*) return ;;
    esac

    local REPLY _vesk_q _vesk_keep _vesk_kept _vesk_used _vesk_nocase= _vesk_nodot=
    # Two settings of readline's that its own file completion heeds.
    REPLY=$(bind -v 2>/dev/null)
    [[ $REPLY == *'set completion-ignore-case on'* ]] && _vesk_nocase=1
    [[ $REPLY == *'set match-hidden-files off'* ]] && _vesk_nodot=1
    _vesk_scan "$cur" || return
    local word=$REPLY tilde=
    # A ~ typed bare starts a home folder's path; quoted, it is part of a name.
    [[ ! $_vesk_q && ! $_vesk_keep && $cur == \~* ]] && tilde=1

    compopt +o filenames 2>/dev/null
    local files=() notes=() name
    _vesk_files "$word" "$tilde"
    # Notes by name, but not after a redirection nor on a path.
    if [[ $prev != @(?([0-9])<|?([0-9&])>?(>)|>&) && ! $tilde && $word != [/.]* ]]; then
        # Read whole, not line by line: a vault may hold thousands of notes.
        name=$("${words[0]}" --complete "$word" 2>/dev/null)
        [[ $name ]] && mapfile -t notes <<<"$name"
        # Two or more notes come after the word itself; it is put back below.
        ((${#notes[@]} >= 2)) && notes=("${notes[@]:1}")
    fi

    local leads=() rests=() quoted=() i
    local -A listed=()
    for name in "${files[@]}"; do
        _vesk_take "$name" "$tilde" && [[ ${rests[-1]} ]] && listed[${rests[-1]}]=1
    done
    if ((${#listed[@]})); then
        # A note that is also a file here is one candidate.
        for name in "${notes[@]}"; do
            [[ $name != "$_vesk_kept"?* || ! ${listed[${name:${#_vesk_kept}}]+1} ]] && _vesk_take "$name"
        done
    elif [[ $_vesk_kept ]]; then
        for name in "${notes[@]}"; do
            _vesk_take "$name"
        done
    else
        rests+=("${notes[@]}")
        leads+=("${notes[@]/*/}")
    fi
    _vesk_quote "$_vesk_q" close
    # Ignoring case, readline takes the case of a candidate that begins as
    # typed, which it reads after an open quote: they leave the quote out.
    [[ $_vesk_nocase ]] && quoted=("${quoted[@]#"$_vesk_q"}")
    for i in "${!quoted[@]}"; do
        COMPREPLY+=("${leads[i]}${quoted[i]}")
    done

    if ((${#rests[@]} == 1)); then
        [[ ${rests[0]} == */ ]] && compopt -o nospace 2>/dev/null
    elif ((${#rests[@]} >= 2)); then
        # bash replaces the word with the common start of the candidates:
        # offer it, quoted, when it keeps what was typed; else offer the
        # typed text itself, so that the word is never shortened. Ignoring
        # case, readline finds that start in lower case and then gives it
        # the case of a candidate.
        local typed=${cur:${#_vesk_keep}+${#_vesk_q}} start lead=${leads[0]} folded
        folded=$typed
        if [[ $_vesk_nocase ]]; then
            rests=("${rests[@],,}")
            leads=("${leads[@],,}")
            lead=${lead,,} folded=${typed,,}
        fi
        start=${rests[0]}
        for i in "${!rests[@]}"; do
            [[ ${leads[i]} == "$lead" ]] || start=
            while [[ ${rests[i]} != "$start"* ]]; do start=${start%?}; done
        done
        rests=("$start")
        _vesk_quote "$_vesk_q"
        start=$lead${quoted[0]}
        if [[ ! $start || ${start:${#_vesk_q}} != "$folded"* ]]; then
            start=$typed
        elif [[ $_vesk_nocase ]]; then
            _vesk_case $((${#start} - ${#_vesk_q})) "$typed"
            start=$REPLY
        fi
        COMPREPLY=("$start" "${COMPREPLY[@]}")
    fi
}
complete -F _vesk vesk vq
)sh";
}

}  // namespace vesk
