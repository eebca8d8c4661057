#!/usr/bin/env bash
# granulon-bin's catalogues against its sources: every message marked in the
# code has its translation in each po/LINGUAS catalogue (none missing, none
# fuzzy), and each English text that the platform's French table of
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

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
