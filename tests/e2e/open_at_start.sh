#!/usr/bin/env bash
# Starts the real granulon with a file named on the command line, in a
# virtual X display with a window manager: a picture is open at start with
# its reduced copy beside it; a file that cannot be loaded brings up the
# error box over the main window, the very box File > Open shows for the
# same file, and both panes stay empty. Also checks the command line's errors.
#   open_at_start.sh <granulon executable> <output folder>
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2
mkdir -p "$out"
out=$(cd "$out" && pwd)

# --help and --version need no display.
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version | grep -Eqx 'granulon [0-9]+(\.[0-9]+)*' \
  || { echo "granulon --version failed without a display"; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --help | grep -q '^Usage: granulon \[OPTION\]... \[FILE\]$' \
  || { echo "granulon --help failed without a display"; exit 1; }

# Command-line errors: a message and status 2, with a display (below) or
# without one, before the program would need it.
usage_errors() {  # label, then the command before the arguments
  local label=$1 args status
  shift
  for args in "--no-such-option" "one.bmp two.bmp" "-platform offscreen one.bmp two.bmp" "--style=Fusion --bogus"; do
    # shellcheck disable=SC2086
    timeout 20 "$@" $args >"$out/usage.log" 2>&1
    status=$?
    [ $status -eq 2 ] || fail "granulon $args $label ended with status $status, not 2"
    grep -q "Try 'granulon --help'" "$out/usage.log" || fail "granulon $args $label says: $(cat "$out/usage.log")"
  done
}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
usage_errors "without a display" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe"

source "$(dirname "$0")/x-session.sh"
start_x_session "$out" import convert compare

# The visible windows titled Granulon: the main window, and the error box
# when one is up (it carries the application title too).
granulon_windows() {
  xdotool search --onlyvisible --name '^Granulon$' 2>/dev/null
}
# Waits up to 15 s for COUNT windows titled Granulon.
wait_for_windows() {
  for _ in $(seq 150); do
    [ "$(granulon_windows | wc -l)" -eq "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# The number of colours in a sample of a pane of the main window.
colours_in() {  # window x
  import -window "$1" -crop 100x60+"$2"+150 +repage -format '%k' info: 2>/dev/null || echo "?"
}
width_of() {
  xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p'
}

# ---- a picture, named relative to the working folder.
picture=$out/start-gradient.bmp
rm -f "$picture"
convert -size 200x120 gradient:white-black -type TrueColor "BMP3:$picture"
(cd "$out" && exec "$exe" start-gradient.bmp) >"$out/granulon-picture.log" 2>&1 &
app=$!
main=$(wait_for_window '^Granulon$') || { echo "no window titled Granulon"; kill $app; exit 1; }
sleep 1
import -window root "$out/open-at-start.png"
[ "$(granulon_windows | wc -l)" -eq 1 ] || fail "a second window came up with the picture"
left=$(colours_in "$main" 110)
right=$(colours_in "$main" 450)
echo "colours in the left pane sample: $left, in the right one: $right"
[[ $left =~ ^[0-9]+$ ]] && [ "$left" -gt 4 ] || fail "the left pane does not show the gradient ($left colours)"
case "$right" in
  [2-4]) ;;
  *) fail "the right pane does not show the picture reduced ($right colours)" ;;
esac
close_and_wait_for_exit Granulon $app || { echo "granulon did not end"; exit 1; }
[ "$exit_status" -eq 0 ] || fail "granulon ended with status $exit_status"

# ---- a file that does not exist: the error box, with the full path.
(cd "$out" && exec "$exe" missing.bmp) >"$out/granulon-missing.log" 2>&1 &
app=$!
if ! wait_for_windows 2; then
  import -window root "$out/no-error-box.png"
  echo "no error box over the main window"
  kill $app
  exit 1
fi
sleep 0.5
import -window root "$out/open-at-start-error.png"
# The box is the narrower of the two.
box=""; main=""
for id in $(granulon_windows); do
  if [ -z "$box" ] || [ "$(width_of "$id")" -lt "$(width_of "$box")" ]; then
    [ -n "$box" ] && main=$box
    box=$id
  else
    main=$id
  fi
done
import -window "$box" "$out/error-box-at-start.png"
xdotool key Return
wait_for_windows 1 || fail "the error box did not close on Return"
sleep 0.3
right=$(colours_in "$main" 450)
[ "$right" = 1 ] || fail "the right pane is not empty after the failed open ($right colours)"

# File > Open with the full path typed: the same box, pixel for pixel, so
# the one at start named the file by its full path as the dialog does.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key o
wait_for_window '^(Open|Ouvrir)' >/dev/null || { import -window root "$out/no-dialog.png"; echo "no open dialog"; kill $app; exit 1; }
sleep 0.3
xdotool type --delay 5 "$out/missing.bmp"
xdotool key Return
if wait_for_windows 2; then
  sleep 0.5
  for id in $(granulon_windows); do [ "$id" != "$main" ] && box=$id; done
  import -window "$box" "$out/error-box-from-menu.png"
  difference=$(compare -metric AE "$out/error-box-at-start.png" "$out/error-box-from-menu.png" null: 2>&1)
  [ "$difference" = 0 ] || fail "the error box at start differs from File > Open's in $difference pixels"
  xdotool key Return
  wait_for_windows 1 || fail "File > Open's error box did not close on Return"
else
  fail "File > Open of the missing file showed no error box"
fi
close_and_wait_for_exit Granulon $app || { echo "granulon did not end"; exit 1; }
[ "$exit_status" -eq 0 ] || fail "granulon ended with status $exit_status after the error boxes"

# ---- command-line errors with a display: a message and status 2, no window.
usage_errors "with a display" "$exe"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
