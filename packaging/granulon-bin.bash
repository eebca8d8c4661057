# bash completion for granulon-bin
# The options come from "granulon-bin --help" at each completion, so the
# completion always offers what the installed program takes.

# A glob that matches the extension in any case: bmp -> [bB][mM][pP].
_granulon_bin_any_case() {
    local ext=$1 glob="" i c
    for ((i = 0; i < ${#ext}; i++)); do
        c=${ext:i:1}
        glob+="[${c,}${c^}]"
    done
    printf '%s' "$glob"
}

_granulon_bin_files() {
    local ext globs=()
    for ext in "$@"; do globs+=("$(_granulon_bin_any_case "$ext")"); done
    local IFS='|'
    _filedir "@(${globs[*]})"
}

_granulon_bin() {
    local cur prev words cword split
    _init_completion -s || return

    local help
    help=$("$1" --help 2>/dev/null) || return

    case $prev in
        --format)
            COMPREPLY=($(compgen -W 'bin c xbm pbm' -- "$cur"))
            return ;;
        --dither)
            COMPREPLY=($(compgen -W 'none floyd-steinberg atkinson bayer' -- "$cur"))
            return ;;
        -o | --output)
            _filedir
            return ;;
        --preview)
            _granulon_bin_files bmp png
            return ;;
    esac
    # Any other option that the help shows with a value (--thresholds
    # T32,T21,T10, -j, --jobs N, ...) takes something to type, not a file.
    if [[ $prev == -* ]]; then
        local line column
        while IFS= read -r line; do
            [[ $line =~ ^[[:space:]]+(-[^[:space:]].*) ]] || continue
            column=" ${BASH_REMATCH[1]%%  *} "  # the option column ends at two blanks
            column=${column//,/ }
            [[ $column == *" $prev "* || $column == *" $prev="* ]] || continue
            [[ $column =~ [\ =]\[?[A-Z] ]] && return
        done <<<"$help"
    fi
    $split && return

    if [[ $cur == -* ]]; then
        local options
        options=$(_parse_help - <<<"$help")
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    local word
    for word in "${words[@]:1:cword-1}"; do
        if [[ $word == --decode* ]]; then
            _granulon_bin_files bin
            return
        fi
    done
    _granulon_bin_files bmp ico wmf emf png pbm pgm ppm pnm
} &&
    complete -F _granulon_bin granulon-bin
