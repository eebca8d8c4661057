#!/bin/sh
# Rebuilds docs/dithering/dithering.png: a photograph reduced in black and
# white and in four shades (default thresholds) with each dithering method.
# Usage: docs/dithering/make-sheet.sh BUILD-FOLDER [PHOTOGRAPH]
# Needs ImageMagick and the dither_sheet tool (ninja -C BUILD-FOLDER dither_sheet).
set -eu
build=$1
photo=${2:-/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/embedded-book/assets/f3.jpg}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Half size, so that the dots stay visible on a page; 24-bit BMP for the loader.
convert "$photo" -resize 50% -type TrueColor BMP3:"$work/photo.bmp"
"$build/bench/core/dither_sheet" "$work/photo.bmp" "$work"

set --
for mode in black-and-white four-shades; do
  for method in none floyd-steinberg atkinson bayer; do
    convert "$work/$mode-$method.bmp" "$work/$mode-$method.png"
    set -- "$@" -label "$(echo "$mode" | tr - ' '), $method" "$work/$mode-$method.png"
  done
done
montage -font DejaVu-Sans -pointsize 13 "$@" -tile 4x2 -geometry +6+6 -background white "$work/sheet.png"
convert "$work/sheet.png" -define png:compression-level=9 -strip "$here/dithering.png"
