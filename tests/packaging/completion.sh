#!/usr/bin/env bash
# Drives granulon-bin's bash completion as bash does on Tab (COMP_WORDS,
# COMP_CWORD) and checks what it offers: every option of --help, the value
# lists of --format and --dither, nothing after an option that takes a
# number, and only picture files (in any case) and folders for inputs.
#   completion.sh <completion script> <granulon-bin executable>
set -u
export LC_ALL=C
script=$1
exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
for main in /usr/share/bash-completion/bash_completion /etc/bash_completion; do
  [ -r "$main" ] && break
done
[ -r "$main" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
source "$main"
# shellcheck disable=SC1090
source "$script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.bmp B.BMP c.Png d.pgm notes.txt old.bin
mkdir pictures

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Completes the last word of a command line (a trailing blank starts a new
# word) and prints the offers sorted, one per line.
offers() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$exe
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$exe ${line#* }"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _granulon_bin "$exe" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

expect() {  # command line, expected offers (space-separated, sorted)
  local got
  got=$(offers "$1" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$2" ] || fail "'$1' offers '$got', not '$2'"
}

# Every option that --help lists is offered (by its long name where it has
# one, as bash-completion does), and nothing else.
want=$("$exe" --help | sed -nE 's/^ +(-[a-zA-Z], )?(--?[a-zA-Z][-a-zA-Z]*).*/\2/p' | sort -u | tr '\n' ' ' | sed 's/ $//')
got=$(offers "granulon-bin -" | sed 's/=$//' | sort -u | tr '\n' ' ' | sed 's/ $//')
[ -n "$want" ] && [ "$got" = "$want" ] || fail "options offered: '$got'; --help lists '$want'"
expect "granulon-bin --th" "--threshold --thresholds"

expect "granulon-bin --format " "bin c pbm python xbm"
expect "granulon-bin --format x" "xbm"
expect "granulon-bin --dither " "atkinson bayer floyd-steinberg none"
expect "granulon-bin --dither=f" "floyd-steinberg"
expect "granulon-bin --thresholds " ""
expect "granulon-bin --bw --threshold " ""
expect "granulon-bin --decode " ""
expect "granulon-bin --pages --decode 8x8 " "old.bin pictures"

expect "granulon-bin " "B.BMP a.bmp c.Png d.pgm pictures"
expect "granulon-bin --bw a.bmp " "B.BMP a.bmp c.Png d.pgm pictures"
expect "granulon-bin -o " "B.BMP a.bmp c.Png d.pgm notes.txt old.bin pictures"
expect "granulon-bin --preview " "B.BMP a.bmp c.Png pictures"

# An option added to --help is offered with no change to the completion,
# and a short option whose long name takes a value is followed by nothing.
cat >"$work/granulon-bin" <<'HELP'
#!/bin/sh
cat <<'TEXT'
Usage: granulon-bin [OPTION]... INPUT...
  -j, --jobs N              convert N inputs at a time
  --lsb-first               leftmost pixel in the least significant bit
  --decode WxH              turn .bin files back into pictures
TEXT
HELP
chmod +x "$work/granulon-bin"
exe=$work/granulon-bin
expect "granulon-bin -" "--decode --jobs --lsb-first"
expect "granulon-bin -j " ""
expect "granulon-bin --jobs " ""
expect "granulon-bin --lsb-first " "B.BMP a.bmp c.Png d.pgm pictures"
expect "granulon-bin --decode 8x8 " "old.bin pictures"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
