#!/usr/bin/env bash
# Starts the real granulon on a JPEG named on the command line, in a virtual
# X display with a window manager: the photograph opens, turned upright by
# its EXIF orientation, with its reduced copy beside it, and Tools > Make BIN
# File writes the very bytes granulon-bin writes for it. Then File > Open
# with names typed into the dialog, whose filter offers bitmaps only: a PNG
# with transparency and a GIF of two frames open too, each written as
# granulon-bin writes it; a damaged PNG brings up the error box and leaves
# the GIF in place.
#   other_pictures.sh <granulon executable> <granulon-bin executable> <output folder>
set -u
exe=$1
bin=$2
out=$3
mkdir -p "$out"
out=$(cd "$out" && pwd)

source "$(dirname "$0")/x-session.sh"
start_x_session "$out" import convert cmp

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$out/work
rm -rf "$work"
mkdir -p "$work"
# Stored 128 x 200 with an EXIF orientation of 6 (turn a quarter clockwise):
# an APP1 segment of the orientation alone, put before the encoder's own.
convert -size 128x200 gradient:white-black -fill black -draw "rectangle 0,0 40,30" "$work/plain.jpg"
{
  printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00'
  printf '\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
  tail -c +3 "$work/plain.jpg"
} >"$work/photo.jpg"
convert -size 128x64 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel "$work/logo.png"
convert -delay 10 -size 64x48 gradient:black-white -size 64x48 xc:black "$work/anim.gif"
head -c 100 "$work/logo.png" >"$work/cut.png"
for picture in photo.jpg logo.png anim.gif; do
  "$bin" -o "$work/${picture%.*}.expected.bin" "$work/$picture" 2>>"$out/granulon-bin.log" \
    || fail "granulon-bin did not convert $picture: $(cat "$out/granulon-bin.log")"
done
"$bin" --no-orient -o "$work/stored.bin" "$work/photo.jpg"
cmp -s "$work/stored.bin" "$work/photo.expected.bin" && fail "photo.jpg's orientation changes nothing"

(cd "$work" && exec "$exe" photo.jpg) >"$out/granulon.log" 2>&1 &
app=$!
main=$(wait_for_window '^Granulon$') || { echo "no window titled Granulon"; kill $app; exit 1; }

# The number of colours in a sample of a pane of the main window, inside
# the photograph as shown (200 x 128, centred).
colours_in() {  # x
  import -window "$main" -crop 100x60+"$1"+170 +repage -format '%k' info: 2>/dev/null || echo "?"
}
# The picture is opened once the message loop runs: waits up to 60 s for the
# right pane to show it reduced.
reduced=""
for _ in $(seq 300); do
  reduced=$(colours_in 450)
  [[ $reduced =~ ^[2-4]$ ]] && break
  sleep 0.2
done
import -window root "$out/photo-opened.png"
[[ $reduced =~ ^[2-4]$ ]] || fail "the right pane does not show the photograph reduced ($reduced colours)"
left=$(colours_in 110)
[[ $left =~ ^[0-9]+$ ]] && [ "$left" -gt 4 ] || fail "the left pane does not show the photograph ($left colours)"

wait_gone() {  # title regex
  for _ in $(seq 300); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  return 1
}
granulon_windows() { xdotool search --onlyvisible --name '^Granulon$' 2>/dev/null | wc -l; }

# Opens a dialog through the menu's access keys: on a busy machine a key may
# come before the menu is up, so a dialog that does not show within 20 s is
# asked for again (Escape first closes a menu left open), three times.
dialog_by_menu() {  # menu-key item-key title-regex
  local attempt id
  for attempt in 1 2 3; do
    menu_keys "$main" "$1" "$2"
    for _ in $(seq 100); do
      id=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1)
      [ -n "$id" ] && return 0
      sleep 0.2
    done
    echo "no dialog '$3' after attempt $attempt; asking again"
    xdotool key Escape Escape
  done
  return 1
}

# Tools > Make BIN File with NAME typed, then waits up to 60 s for the file.
make_bin() {  # name
  if ! dialog_by_menu t m '^(Save As|Enregistrer sous)$'; then
    import -window root "$out/no-save-dialog.png"
    fail "no save dialog for $1"
    return 1
  fi
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Return
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.2
  done
  import -window root "$out/no-$(basename "$1").png"
  fail "Make BIN File did not write $1"
  return 1
}
# File > Open with PATH typed into the dialog.
open_typed() {  # path
  if ! dialog_by_menu f o '^(Open|Ouvrir)'; then
    import -window root "$out/no-open-dialog.png"
    fail "no open dialog for $1"
    return 1
  fi
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_gone '^(Open|Ouvrir)' || fail "the open dialog stayed up after $1"
}
# Writes the open picture's BIN file and compares it with granulon-bin's.
check_bytes() {  # name expected
  make_bin "$work/$1" || return
  cmp "$work/$1" "$work/$2" || fail "Make BIN File's $1 differs from granulon-bin's $2"
}

check_bytes photo.bin photo.expected.bin

for picture in logo.png anim.gif; do
  open_typed "$work/$picture"
  sleep 0.5
  [ "$(granulon_windows)" -eq 1 ] || { import -window root "$out/box-$picture.png"; fail "opening $picture showed a box"; xdotool key Return; }
  check_bytes "${picture%.*}.bin" "${picture%.*}.expected.bin"
done
import -window root "$out/gif-opened.png"

# A damaged PNG: the error box over the main window, closed by Return; the
# GIF stays, and its bytes with it.
open_typed "$work/cut.png"
for _ in $(seq 300); do [ "$(granulon_windows)" -eq 2 ] && break; sleep 0.2; done
if [ "$(granulon_windows)" -eq 2 ]; then
  sleep 0.3
  import -window root "$out/damaged-png.png"
  xdotool key Return
  for _ in $(seq 300); do [ "$(granulon_windows)" -eq 1 ] && break; sleep 0.2; done
  [ "$(granulon_windows)" -eq 1 ] || fail "the error box did not close on Return"
  check_bytes after-error.bin anim.expected.bin
else
  import -window root "$out/no-error-box.png"
  fail "the damaged PNG showed no error box"
fi

close_and_wait_for_exit Granulon $app || { echo "granulon did not end"; cat "$out/granulon.log"; exit 1; }
[ "$exit_status" -eq 0 ] || fail "granulon ended with status $exit_status"
if [ "$failures" -gt 0 ]; then
  echo "---- $out/granulon.log"
  cat "$out/granulon.log"
fi
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
