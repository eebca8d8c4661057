#!/usr/bin/env bash
# Starts the real granulon in a virtual X display with a window manager,
# opens a picture through the menu and the open dialog with the keyboard,
# takes screenshots, asks for a .bin of a width the format refuses and checks
# that the error box is centred with its frame, closes the window through the
# window manager and checks that the program ends with status 0.
#   real_window.sh <granulon executable> <output folder>
set -u
exe=$1
out=$2
mkdir -p "$out"

source "$(dirname "$0")/x-session.sh"
start_x_session "$out" xwininfo xprop import convert

picture="$out/e2e-gradient.bmp"
rm -f "$picture"
convert -size 202x120 gradient:white-black -type TrueColor "BMP3:$picture"

"$exe" >"$out/granulon.log" 2>&1 &
app=$!
main=$(wait_for_window '^Granulon$') || { echo "no window titled Granulon"; kill $app; exit 1; }
echo "main window $main"
sleep 0.5
import -window root "$out/e2e-started.png"

# File > Open through the menu's access keys, then type the name.
menu_keys "$main" f o
dialog=$(wait_for_window '^(Open|Ouvrir)') || { echo "no open dialog"; import -window root "$out/e2e-no-dialog.png"; kill $app; exit 1; }
sleep 0.3
xdotool type --delay 5 "$picture"
xdotool key Return
sleep 1
import -window root "$out/e2e-opened.png"

# The right pane shows the picture reduced: four gray levels only.
colours=$(import -window "$main" -crop 100x60+450+150 +repage -format '%k' info: 2>/dev/null || echo "?")
echo "distinct colours in the right pane sample: $colours"

# Tools > Make BIN File on a picture 202 pixels wide: the error box, centred
# on the screen frame included, closed with Enter.
menu_keys "$main" t m
box=$(wait_for_window '^Erreur$') || { echo "no error box"; import -window root "$out/e2e-no-error-box.png"; kill $app; exit 1; }
sleep 0.3
centring=$(check_centred "$box" "the error box") || { echo "$centring"; kill $app; exit 1; }
xdotool key Return
for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '^Erreur$' 2>/dev/null)" ] && break; sleep 0.1; done

close_and_wait_for_exit Granulon $app || { echo "granulon did not end"; exit 1; }
status=$exit_status
echo "granulon ended with status $status"
[ "$status" -eq 0 ] || exit 1
case "$colours" in
  [1-4]) ;;
  *) echo "the right pane does not look reduced ($colours colours)"; exit 1 ;;
esac
exit 0
