#!/usr/bin/env bash
# Starts the real granulon in a virtual X display with a window manager, with
# a picture open, and goes through Tools > Make BIN File with the keyboard:
# the save dialog's file list in French (a screenshot), then writes that fail,
# each error box centred on the screen with its frame: after the program's
# own question about replacing the .bin (several times over, since the box
# used to come out centred by its client area only now and then), after the
# save dialog's question, and with no question.
#   save_errors.sh <granulon executable> <output folder>
set -u
exe=$1
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)

source "$(dirname "$0")/x-session.sh"
start_x_session "$out" xwininfo xprop import convert

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$out/work
rm -rf "$work"
mkdir -p "$work/files/pictures"
convert -size 200x120 gradient:white-black -type TrueColor "BMP3:$work/picture.bmp"
head -c 774 /dev/zero >"$work/files/small.bin"
truncate -s 48M "$work/files/big.bin"
# Writing "full.bin" fails with "no space left": the save dialog and the
# program both see a file there and ask before replacing it.
ln -s /dev/full "$work/full.bin"

"$exe" "$work/picture.bmp" >"$out/granulon.log" 2>&1 &
app=$!
main=$(wait_for_window '^Granulon$') || { echo "no window titled Granulon"; kill $app; exit 1; }
sleep 0.5

# Tools > Make BIN File, then the name typed into the save dialog.
save_as() {  # name
  menu_keys "$main" t m
  wait_for_window '^(Save As|Enregistrer sous)$' >/dev/null \
    || { import -window root "$out/no-save-dialog.png"; echo "no save dialog"; kill $app; exit 1; }
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Return
}

wait_gone() {  # title regex
  for _ in $(seq 20); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# The error box is the window titled Granulon other than the main window.
error_box() {
  local deadline=$((SECONDS + 60)) id
  while [ $SECONDS -lt $deadline ]; do
    for id in $(xdotool search --onlyvisible --name '^Granulon$' 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Checks the error box of a failed write, keeps a screenshot and closes it.
check_error_box() {  # label screenshot
  local box centring
  box=$(error_box) || { import -window root "$out/no-error-box.png"; fail "$1: no error box"; return; }
  sleep 0.3
  centring=$(check_centred "$box" "$1: the error box") || fail "$centring"
  import -window root "$out/$2"
  xdotool key Return
  for _ in $(seq 100); do [ "$(error_box_count)" -eq 1 ] && return; sleep 0.1; done
  fail "$1: the error box did not close on Return"
}
error_box_count() { xdotool search --onlyvisible --name '^Granulon$' 2>/dev/null | wc -l; }

# ---- the save dialog's file list, in French: a screenshot to look at
# ("Dossier", "774 octets", "48,00 Mio", dates as 16/12/2026 10:05).
menu_keys "$main" t m
wait_for_window '^(Save As|Enregistrer sous)$' >/dev/null || { echo "no save dialog"; kill $app; exit 1; }
sleep 0.3
xdotool type --delay 5 "$work/files/"
xdotool key Return
sleep 1
import -window root "$out/save-dialog.png"
# Escape closes the completion list first when one is up.
for _ in 1 2 3; do
  xdotool key Escape
  wait_gone '^(Save As|Enregistrer sous)$' && break
done
wait_gone '^(Save As|Enregistrer sous)$' || fail "the save dialog did not close on Escape"

# ---- the program's question (the name given becomes full.bin), then the
# error box, a few times over.
for round in 1 2 3; do
  save_as "$work/full.out"
  question=$(wait_for_window '^Confirmation$') || { import -window root "$out/no-question.png"; fail "no question"; break; }
  sleep 0.3
  centring=$(check_centred "$question" "the question") || fail "$centring"
  xdotool key Return  # Oui
  check_error_box "after the program's question ($round)" "error-after-question-$round.png"
done

# ---- the save dialog's own question, answered Oui (Alt+O), then the error box.
save_as "$work/full.bin"
sleep 1
import -window root "$out/dialog-question.png"
xdotool key alt+o
check_error_box "after the dialog's question" error-after-dialog-question.png

# ---- no question: a folder that does not exist.
save_as "$work/no-such-folder/out.bin"
check_error_box "with no question" error-no-question.png

close_and_wait_for_exit Granulon $app || { echo "granulon did not end"; exit 1; }
[ "$exit_status" -eq 0 ] || fail "granulon ended with status $exit_status"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
