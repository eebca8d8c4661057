#!/usr/bin/env bash
# granulon-bin's catalogues against its sources: every message marked in the
# code has its translation in each po/LINGUAS catalogue (none missing, none
# fuzzy), every message and its translations end the same way (below), and
# each English text that the platform's French table of
# src/platform/system/Texts.cpp translates for the desktop program is one
# the code raises, so that a reworded message cannot leave the desktop
# program in English unnoticed.
#   catalogues.sh <source folder>
set -u
root=$1
for tool in xgettext msgcmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$root/po/update.sh" "$work/granulon-bin.pot" || { echo "xgettext failed"; exit 1; }
while read -r language; do
  case "$language" in ''|'#'*) continue ;; esac
  msgcmp "$root/po/$language.po" "$work/granulon-bin.pot" 2>"$work/msgcmp.log" \
    || fail "po/$language.po lacks translations: $(cat "$work/msgcmp.log")"
done <"$root/po/LINGUAS"

# The platform's table: lines {"English", "French"},
sed -n 's/^ *{\("[^"]*"\), "[^"]*"},$/\1/p' "$root/src/platform/system/Texts.cpp" >"$work/platform-texts"
[ -s "$work/platform-texts" ] || fail "no entry read from the platform's French table"
while read -r english; do
  grep -qxF "msgid $english" "$work/granulon-bin.pot" || fail "the platform translates $english, which the code no longer raises"
done <"$work/platform-texts"

# Every message ends the same way: a marked text has no full stop of its
# own, since granulon-bin ends each line with one (MessageLine) and texts are
# pieced into one another; and a translation ends as its English text does
# (a full stop, a line break of the usage text, or neither). The desktop
# program's fixed sentences keep the full stop they have always had.
fixed_sentences='Bitmap width must be a multiple of 8.
Bitmap height must be a multiple of 8.
XBM output is black and white only.
PBM output is black and white only.'
ending_failures=$(
  { printf '%s\n' "$fixed_sentences" | sed 's/^/FIXED /'; msgcat --no-wrap "$work/granulon-bin.pot"; } | awk '
    function ending(text) { return text ~ /\\n$/ ? "a line break" : text ~ /\.$/ ? "a full stop" : "no full stop" }
    function check() {
      if (id != "" && ending(id) == "a full stop" && !(id in fixed)) print "the message \"" id "\" ends with a full stop of its own"
      id = ""
    }
    /^FIXED / { fixed[substr($0, 7)] = 1; next }
    /^msgid "/ { check(); field = "id"; id = substr($0, 8, length($0) - 8); next }
    /^msgid_plural "/ { check(); field = "id"; id = substr($0, 15, length($0) - 15); next }
    /^msgstr/ { field = "" }
    /^"/ && field == "id" { id = id substr($0, 2, length($0) - 2) }
    END { check() }')
[ -z "$ending_failures" ] || fail "$ending_failures"
while read -r language; do
  case "$language" in ''|'#'*) continue ;; esac
  mismatches=$(msgcat --no-wrap "$root/po/$language.po" | awk '
    function ending(text) { return text ~ /\\n$/ ? "a line break" : text ~ /\.$/ ? "a full stop" : "no full stop" }
    function check() {
      if (id != "" && str != "" && ending(id) != ending(str))
        print "\"" str "\" ends with " ending(str) ", its English \"" id "\" with " ending(id)
      str = ""
    }
    /^msgid "/ { check(); field = "id"; id = substr($0, 8, length($0) - 8); next }
    /^msgid_plural "/ { field = ""; next }
    /^msgstr(\[[0-9]\])? "/ { check(); field = "str"; sub(/^msgstr(\[[0-9]\])? "/, ""); str = substr($0, 1, length($0) - 1); next }
    /^"/ && field == "id" { id = id substr($0, 2, length($0) - 2) }
    /^"/ && field == "str" { str = str substr($0, 2, length($0) - 2) }
    END { check() }')
  [ -z "$mismatches" ] || fail "po/$language.po: $mismatches"
done <"$root/po/LINGUAS"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
