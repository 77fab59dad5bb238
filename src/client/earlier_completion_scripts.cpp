/*
 * Keeps the complete text of five bash completion scripts for vesk and vq in the program as raw
 * string literals, and hands them out as one read-only list. Here the scripts are only data: this
 * code neither runs nor parses them, and the function has no state to set up, so it can be called
 * at any time. Each script gets its note names by running the typed command with `--complete` and
 * puts them in COMPREPLY along with matching files. The last four drop the first line when two or
 * more come back, which relies on completion_lines putting the typed word first in that case.
 */
#include "client/setup_texts.hpp"

namespace vesk {

// Every completion script shipped before the current one, oldest first.
std::span<const std::string_view> earlier_completion_script_texts() {
  // Static storage is what lets the returned span outlive the call: an automatic array would be
  // gone by then, while the views themselves point at literals that last as long as the program.
  // Every character between `sh(` and `)sh"` belongs to a text, from the opening `#` to the final
  // line break, so re-indenting or tidying a script changes the entry; the `//` notes between
  // entries don't. Raw literals also leave backslashes alone: the `\0` in `printf '%s\0'` stays
  // two characters, where an ordinary literal would hold a NUL and the view would end there.
  static constexpr std::string_view texts[] = {
      // Its note names went to readline unquoted: a name holding `...` or
      // $(...) ran as a command once completed.
      R"sh(# bash completion for vesk and vq: vault notes by name, then files.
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
)sh",
      // Listed files through bash-completion's helpers, which in 2.11 run a
      // word such as '$(...) through eval.
      R"sh(# bash completion for vesk and vq: vault notes by name, then files.
# bash-completion loads it on first use from ~/.local/share/bash-completion/completions/
# {vesk,vq} (symlinks here)

# A vault may be shared, so its names are not to be trusted: every candidate
# is quoted here, inside the quote that was typed if any, and readline is told
# not to quote (it leaves $ and ` of file names bare).

# Reads WORD as the shell and readline will. Sets REPLY to it unquoted,
# _vesk_q to the quote left open at its end (or nothing), _vesk_keep to the
# start that readline leaves in place (up to that quote, or through the last
# unquoted word break such as : or =) and _vesk_kept to that start unquoted.
# Fails on what only the shell can read ($ and `) and on operators.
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

# Sets REPLY to TEXT as shell words that read back as exactly TEXT. With a
# QUOTE (" or ') the words open with it; with CLOSE they end the quote too.
# Each form quotes character by character, so the form of a common start is
# the common start of the forms.
_vesk_quote() {
    local s=$1 o="\"'" c="'\""
    case $2 in
        \")
            s=${s//\"/"$o\"$c"}
            s=${s//\\/"$o\\$c"}
            s=${s//\$/"$o\$$c"}
            s=${s//\`/"$o\`$c"}
            s=${s//"!"/"$o"'!'"$c"}
            ;;
        \') s=${s//\'/"'\''"} ;;
        *)
            # Bare names stay bare; an empty rest adds nothing.
            REPLY=
            [[ $s ]] && printf -v REPLY %q "$s"
            return
            ;;
    esac
    REPLY=$2$s${3:+$2}
}

# Splits NAME into the part typed before readline's word (left out: it stays
# on the line), a lead that stays bare (~ or ~user of a file under a home
# folder) and the rest to quote; appends lead and rest to `leads` and `rests`.
# A name that doesn't begin with what readline keeps is left out.
_vesk_take() {
    local name=$1 lead=
    if [[ $2 && ! $_vesk_q && ! $_vesk_keep && $cur == \~* && $name == \~* ]]; then
        lead=${name%%/*}
        [[ ${lead:1} == *[![:alnum:]._-]* ]] && return 1
        name=${name:${#lead}}
    elif [[ $name == "$_vesk_kept"* ]]; then
        name=${name:${#_vesk_kept}}
    else
        return 1
    fi
    [[ $2 == dir ]] && name+=/
    leads+=("$lead")
    rests+=("$name")
}

# Whether FILE, as filename completion gives it (maybe under ~ or ~user), is a folder.
_vesk_is_dir() {
    local path=$1 lead home
    if [[ $path == \~* ]]; then
        lead=${path%%/*}
        [[ ${lead:1} == *[![:alnum:]._-]* ]] && return 1
        eval "home=$lead"
        path=$home${path:${#lead}}
    fi
    [[ -d $path ]]
}

_vesk() {
    local cur prev words cword comp_args
    if declare -F _comp_initialize >/dev/null; then
        _comp_initialize -n := -- "$@" || return
    else
        # bash-completion 2.11 (Debian 12) and older
        _init_completion -n := || return
    fi

    case $cur in
        -*)
            COMPREPLY=($(compgen -W '-e -t --today --settings --service --quit --setup --help --version' -- "$cur"))
            return
            ;;
        +*) return ;;
    esac

    local REPLY _vesk_q _vesk_keep _vesk_kept
    _vesk_scan "$cur" || return
    local word=$REPLY

    if declare -F _comp_compgen_filedir >/dev/null; then
        _comp_compgen_filedir
    else
        _filedir
    fi
    compopt +o filenames 2>/dev/null
    local files=("${COMPREPLY[@]}") notes=() name
    COMPREPLY=()
    if [[ $word != [/.~]* ]]; then
        while IFS= read -r name; do
            notes+=("$name")
        done < <("${words[0]}" --complete "$word" 2>/dev/null)
        # Two or more notes come after the word itself; it is put back below.
        ((${#notes[@]} >= 2)) && notes=("${notes[@]:1}")
    fi

    local leads=() rests=() i
    for name in "${files[@]}"; do
        if _vesk_is_dir "$name"; then _vesk_take "$name" dir; else _vesk_take "$name" file; fi
    done
    for name in "${notes[@]}"; do
        _vesk_take "$name"
    done
    for i in "${!rests[@]}"; do
        _vesk_quote "${rests[i]}" "$_vesk_q" close
        COMPREPLY+=("${leads[i]}$REPLY")
    done

    if ((${#rests[@]} == 1)); then
        [[ ${rests[0]} == */ ]] && compopt -o nospace 2>/dev/null
    elif ((${#rests[@]} >= 2)); then
        # bash replaces the word with the common start of the candidates:
        # offer it, quoted, when it keeps what was typed; else offer the
        # typed text itself, so that the word is never shortened.
        local typed=${cur:${#_vesk_keep}+${#_vesk_q}} start=${rests[0]} lead=${leads[0]}
        for i in "${!rests[@]}"; do
            [[ ${leads[i]} == "$lead" ]] || start=
            while [[ ${rests[i]} != "$start"* ]]; do start=${start%?}; done
        done
        _vesk_quote "$start" "$_vesk_q"
        start=$lead$REPLY
        [[ $start && ${start:${#_vesk_q}} == "$typed"* ]] || start=$typed
        COMPREPLY=("$start" "${COMPREPLY[@]}")
    fi
}
complete -F _vesk vesk vq
)sh",
      R"sh(# bash completion for vesk and vq: vault notes by name, then files.
# bash-completion loads it on first use from ~/.local/share/bash-completion/completions/
# {vesk,vq} (symlinks here)

# A vault may be shared, so its names are not to be trusted: every candidate
# is quoted here, inside the quote that was typed if any, and readline is told
# not to quote (it leaves $ and ` of file names bare).

# Reads WORD as the shell and readline will. Sets REPLY to it unquoted,
# _vesk_q to the quote left open at its end (or nothing), _vesk_keep to the
# start that readline leaves in place (up to that quote, or through the last
# unquoted word break such as : or =) and _vesk_kept to that start unquoted.
# Fails on what only the shell can read ($ and `) and on operators.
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
            # an empty rest comes out as '', which adds nothing.
            ((${#quoted[@]})) || return
            local joined
            printf -v joined '%q\n' "${quoted[@]}"
            mapfile -t quoted <<<"${joined%$'\n'}"
            quoted=("${quoted[@]/#\'\'/}")
            return
            ;;
    esac
    quoted=("${quoted[@]/#/$1}")
    [[ $2 ]] && quoted=("${quoted[@]/%/$1}")
}

# Splits NAME into the part typed before readline's word (left out: it stays
# on the line), a lead that stays bare (~ or ~user of a file under a home
# folder) and the rest to quote; appends lead and rest to `leads` and `rests`.
# A name that doesn't begin with what readline keeps is left out.
_vesk_take() {
    local name=$1 lead=
    if [[ $2 && ! $_vesk_q && ! $_vesk_keep && $cur == \~* && $name == \~* ]]; then
        lead=${name%%/*}
        [[ ${lead:1} == *[![:alnum:]._-]* ]] && return 1
        name=${name:${#lead}}
    elif [[ $name == "$_vesk_kept"* ]]; then
        name=${name:${#_vesk_kept}}
    else
        return 1
    fi
    [[ $2 == dir ]] && name+=/
    leads+=("$lead")
    rests+=("$name")
}

# Whether FILE, as filename completion gives it (maybe under ~ or ~user), is a folder.
_vesk_is_dir() {
    local path=$1 lead home
    if [[ $path == \~* ]]; then
        lead=${path%%/*}
        [[ ${lead:1} == *[![:alnum:]._-]* ]] && return 1
        eval "home=$lead"
        path=$home${path:${#lead}}
    fi
    [[ -d $path ]]
}

_vesk() {
    local cur prev words cword comp_args
    if declare -F _comp_initialize >/dev/null; then
        _comp_initialize -n := -- "$@" || return
    else
        # bash-completion 2.11 (Debian 12) and older
        _init_completion -n := || return
    fi

    case $cur in
        -*)
            COMPREPLY=($(compgen -W '-e -t --today --settings --service --quit --setup --help --version' -- "$cur"))
            return
            ;;
        +*) return ;;
    esac

    local REPLY _vesk_q _vesk_keep _vesk_kept
    _vesk_scan "$cur" || return
    local word=$REPLY

    if declare -F _comp_compgen_filedir >/dev/null; then
        _comp_compgen_filedir
    else
        _filedir
    fi
    compopt +o filenames 2>/dev/null
    local files=("${COMPREPLY[@]}") notes=() name
    COMPREPLY=()
    if [[ $word != [/.~]* ]]; then
        # Read whole, not line by line: a vault may hold thousands of notes.
        name=$("${words[0]}" --complete "$word" 2>/dev/null)
        [[ $name ]] && mapfile -t notes <<<"$name"
        # Two or more notes come after the word itself; it is put back below.
        ((${#notes[@]} >= 2)) && notes=("${notes[@]:1}")
    fi

    local leads=() rests=() quoted=() i
    for name in "${files[@]}"; do
        if _vesk_is_dir "$name"; then _vesk_take "$name" dir; else _vesk_take "$name" file; fi
    done
    if [[ $_vesk_kept ]]; then
        for name in "${notes[@]}"; do
            _vesk_take "$name"
        done
    else
        rests+=("${notes[@]}")
        leads+=("${notes[@]/*/}")
    fi
    _vesk_quote "$_vesk_q" close
    for i in "${!quoted[@]}"; do
        COMPREPLY+=("${leads[i]}${quoted[i]}")
    done

    if ((${#rests[@]} == 1)); then
        [[ ${rests[0]} == */ ]] && compopt -o nospace 2>/dev/null
    elif ((${#rests[@]} >= 2)); then
        # bash replaces the word with the common start of the candidates:
        # offer it, quoted, when it keeps what was typed; else offer the
        # typed text itself, so that the word is never shortened.
        local typed=${cur:${#_vesk_keep}+${#_vesk_q}} start=${rests[0]} lead=${leads[0]}
        for i in "${!rests[@]}"; do
            [[ ${leads[i]} == "$lead" ]] || start=
            while [[ ${rests[i]} != "$start"* ]]; do start=${start%?}; done
        done
        rests=("$start")
        _vesk_quote "$_vesk_q"
        start=$lead${quoted[0]}
        [[ $start && ${start:${#_vesk_q}} == "$typed"* ]] || start=$typed
        COMPREPLY=("$start" "${COMPREPLY[@]}")
    fi
}
complete -F _vesk vesk vq
)sh",
      // Listed files with a glob under the user's own settings: failglob
      // lost the line and left nullglob and dotglob on, set -f offered
      // nothing, GLOBIGNORE and nocaseglob changed what was offered; set -u
      // and IFS=: broke it too.
      R"sh(# bash completion for vesk and vq: vault notes by name, then files.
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
    [[ $2 ]] && quoted=("${quoted[@]/%/$1}")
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
# folder with a / after it. WORD is taken literally but for a ~ or ~user
# before its first / when TILDE is set (typed bare, so the shell will read it
# as a home folder): names under it begin with that ~ again, and a bare ~user
# alone lists the matching users' home folders.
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
    local restore
    restore=$(shopt -p nullglob dotglob)
    shopt -s nullglob dotglob
    # The word is quoted: only the * is a pattern.
    for path in "$home${word:${#lead}}"*; do
        [[ ${path##*/} == @(.|..) ]] && continue
        [[ -d $path ]] && path+=/
        files+=("$lead${path:${#home}}")
    done
    eval "$restore"
}

# Splits NAME into the part typed before readline's word (left out: it stays
# on the line), a lead that stays bare (~ or ~user of a file under a home
# folder, when LEAD is set) and the rest to quote; appends lead and rest to
# `leads` and `rests`. A name that doesn't begin with what readline keeps is
# left out.
_vesk_take() {
    local name=$1 lead=
    if [[ $2 ]]; then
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
    local cur prev words cword comp_args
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

    local REPLY _vesk_q _vesk_keep _vesk_kept _vesk_used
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
    for i in "${!quoted[@]}"; do
        COMPREPLY+=("${leads[i]}${quoted[i]}")
    done

    if ((${#rests[@]} == 1)); then
        [[ ${rests[0]} == */ ]] && compopt -o nospace 2>/dev/null
    elif ((${#rests[@]} >= 2)); then
        # bash replaces the word with the common start of the candidates:
        # offer it, quoted, when it keeps what was typed; else offer the
        # typed text itself, so that the word is never shortened.
        local typed=${cur:${#_vesk_keep}+${#_vesk_q}} start=${rests[0]} lead=${leads[0]}
        for i in "${!rests[@]}"; do
            [[ ${leads[i]} == "$lead" ]] || start=
            while [[ ${rests[i]} != "$start"* ]]; do start=${start%?}; done
        done
        rests=("$start")
        _vesk_quote "$_vesk_q"
        start=$lead${quoted[0]}
        [[ $start && ${start:${#_vesk_q}} == "$typed"* ]] || start=$typed
        COMPREPLY=("$start" "${COMPREPLY[@]}")
    fi
}
complete -F _vesk vesk vq
)sh",
      // Listed files without heeding readline's completion-ignore-case and
      // match-hidden-files, which bash's own file completion heeds.
      R"sh(# bash completion for vesk and vq: vault notes by name, then files.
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
# either, stay as they were.
_vesk_list() {
    set +f
    # Unsetting GLOBIGNORE switches dotglob off: it goes first.
    unset GLOBIGNORE
    shopt -s nullglob dotglob
    shopt -u failglob nocaseglob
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

    local REPLY _vesk_q _vesk_keep _vesk_kept _vesk_used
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
    for i in "${!quoted[@]}"; do
        COMPREPLY+=("${leads[i]}${quoted[i]}")
    done

    if ((${#rests[@]} == 1)); then
        [[ ${rests[0]} == */ ]] && compopt -o nospace 2>/dev/null
    elif ((${#rests[@]} >= 2)); then
        # bash replaces the word with the common start of the candidates:
        # offer it, quoted, when it keeps what was typed; else offer the
        # typed text itself, so that the word is never shortened.
        local typed=${cur:${#_vesk_keep}+${#_vesk_q}} start=${rests[0]} lead=${leads[0]}
        for i in "${!rests[@]}"; do
            [[ ${leads[i]} == "$lead" ]] || start=
            while [[ ${rests[i]} != "$start"* ]]; do start=${start%?}; done
        done
        rests=("$start")
        _vesk_quote "$_vesk_q"
        start=$lead${quoted[0]}
        [[ $start && ${start:${#_vesk_q}} == "$typed"* ]] || start=$typed
        COMPREPLY=("$start" "${COMPREPLY[@]}")
    fi
}
complete -F _vesk vesk vq
)sh",
  };
  // The array converts to a span that takes its length from the array type, five at present, so a
  // new entry at the end needs no count changed anywhere and keeps the oldest-first order. Nothing
  // is copied: each call gives a view of the same constant array, which the caller can read for as
  // long as the program runs and doesn't have to free.
  return texts;
}

}  // namespace vesk
