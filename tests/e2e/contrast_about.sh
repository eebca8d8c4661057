#!/usr/bin/env bash
# Starts the real granulon in a virtual X display with a window manager,
# opens the Contrast dialog through the menu's access keys in each mode and
# checks the preview strip pixel by pixel in screenshots, moves a bar with
# the keyboard, closes the dialog with its buttons, then shows the About box
# twice to see it centred first and where it was moved to afterwards.
#   contrast_about.sh <granulon executable> <output folder>
# The screenshots stay in the output folder (contrast-four-shades.png,
# contrast-black-and-white.png, about.png).
set -u
exe=$1
out=$2
mkdir -p "$out"

source "$(dirname "$0")/x-session.sh"
start_x_session "$out" xwininfo xprop import convert

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wait_gone() {  # name regex
  for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

menu() { menu_keys "$main" "$@"; }

# The colour of a pixel of a screenshot, as six hex digits.
pixel() {  # file x y
  convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | tail -c 6
}

# Checks the strip in a screenshot of the dialog's client area, where the
# paint box lies at (32, 40): "column:gray" pairs, sampled in rows 0 and 49.
check_strip() {  # file label pairs...
  local file=$1 label=$2
  shift 2
  local pair col gray want got row
  for pair in "$@"; do
    col=${pair%%:*}
    gray=${pair##*:}
    want=$(printf '%02X%02X%02X' "$gray" "$gray" "$gray")
    for row in 0 49; do
      got=$(pixel "$file" $((32 + col)) $((40 + row)))
      [ "$got" = "$want" ] || fail "$label: strip column $col row $row is #$got, not #$want"
    done
  done
}

click_in() {  # window x y, in client coordinates
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

"$exe" >"$out/granulon.log" 2>&1 &
app=$!
main=$(wait_for_window '^Granulon$') || { echo "no window titled Granulon"; kill $app; exit 1; }
sleep 0.5

# ---- four shades, the first opening: the default thresholds 64, 128, 192.
menu o c
dialog=$(wait_for_window '^Contrast$') || { import -window root "$out/no-contrast.png"; echo "no Contrast dialog"; kill $app; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"
[ "$WIDTH" = 605 ] && [ "$HEIGHT" = 253 ] || fail "the Contrast dialog's client is ${WIDTH}x${HEIGHT}"
import -window "$dialog" "$out/contrast-four-shades-client.png"
import -frame -window "$dialog" "$out/contrast-four-shades.png"
check_strip "$out/contrast-four-shades-client.png" "four shades" \
  0:0 127:0 128:128 255:128 256:192 383:192 384:255 511:255
# Just outside the paint box: the dialog's own background, not the strip.
[ "$(pixel "$out/contrast-four-shades-client.png" 544 65)" != FFFFFF ] || fail "the strip is wider than 512"

# Drag TrackBar2's thumb (at 128, a third of the way along its channel
# from the left edge... about x 226) to the far left, below TrackBar1: it
# comes back to TrackBar1's 64, and the band of 128 disappears.
xdotool mousemove --window "$dialog" 226 144 mousedown 1
sleep 0.2
for x in 180 120 60 10; do xdotool mousemove --window "$dialog" "$x" 144; sleep 0.1; done
xdotool mouseup 1
sleep 0.5
import -window "$dialog" "$out/contrast-dragged.png"
check_strip "$out/contrast-dragged.png" "TrackBar2 dragged below TrackBar1" 0:0 127:0 128:192 383:192 384:255

# The dragged bar has the focus: End takes it to 255 and pushes TrackBar3.
xdotool key End
sleep 0.5
import -window "$dialog" "$out/contrast-end.png"
check_strip "$out/contrast-end.png" "TrackBar2 at the end" 0:0 127:0 128:128 509:128 510:255 511:255

# Cancel: the next opening shows the stored thresholds again.
click_in "$dialog" $((304 + 37)) $((216 + 12))
wait_gone '^Contrast$' || fail "Cancel did not close the dialog"

# ---- black and white: one bar at 128, two bands.
menu o g b
menu o c
dialog=$(wait_for_window '^Contrast$') || { echo "no Contrast dialog in black and white"; kill $app; exit 1; }
sleep 0.5
import -window "$dialog" "$out/contrast-black-and-white-client.png"
import -frame -window "$dialog" "$out/contrast-black-and-white.png"
check_strip "$out/contrast-black-and-white-client.png" "black and white" 0:0 255:0 256:255 511:255
# TrackBar2 and TrackBar3 are hidden: their rows are plain background.
bg=$(pixel "$out/contrast-black-and-white-client.png" 20 150)
for x in 60 200 400; do
  [ "$(pixel "$out/contrast-black-and-white-client.png" $x 150)" = "$bg" ] || fail "something shows where TrackBar2 is hidden (x $x)"
done
click_in "$dialog" $((224 + 37)) $((216 + 12))   # OK
wait_gone '^Contrast$' || fail "OK did not close the dialog"

# ---- the About box: centred the first time, then where it was left.
menu f Left a
about=$(wait_for_window '^A propos$') || { import -window root "$out/no-about.png"; echo "no About box"; kill $app; exit 1; }
sleep 0.5
import -frame -window "$about" "$out/about.png"
eval "$(xdotool getwindowgeometry --shell "$about")"
read -r X Y < <(client_origin "$about")
[ "$WIDTH" = 298 ] && [ "$HEIGHT" = 213 ] || fail "the About box's client is ${WIDTH}x${HEIGHT}"
# Centred on the 1280 x 800 screen with its frame, to the pixel.
check_centred "$about" "the About box" || fail "the About box is off centre"
xdotool windowmove "$about" 100 120
sleep 0.5
read -r movedX movedY < <(client_origin "$about")
wmctrl -c 'A propos'
wait_gone '^A propos$' || fail "the About box did not close"
menu f Left a
about=$(wait_for_window '^A propos$') || { echo "no About box the second time"; kill $app; exit 1; }
sleep 0.5
read -r X Y < <(client_origin "$about")
[ "$X" = "$movedX" ] && [ "$Y" = "$movedY" ] || fail "the About box came back at $X,$Y, not where it was left ($movedX,$movedY)"
wmctrl -c 'A propos'
wait_gone '^A propos$' || fail "the About box did not close the second time"

close_and_wait_for_exit Granulon $app || { echo "granulon did not end"; exit 1; }
status=$exit_status
[ "$status" -eq 0 ] || fail "granulon ended with status $status"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
