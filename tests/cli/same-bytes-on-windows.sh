#!/usr/bin/env bash
# The native granulon-bin and the Windows granulon-bin.exe (under Wine) on
# every picture of the BMP Suite, in four-shade, black-and-white and
# dithered runs: every .bin, every message and every exit status must be
# the same on both systems.
#   same-bytes-on-windows.sh NATIVE_BIN WINDOWS_EXE BMPSUITE_DIR
# WINEPREFIX names the Wine prefix to run in (scripts/build-windows.sh sets it).
set -euo pipefail
# The runs work in folders of their own: relative names would not reach the programs.
native=$(realpath "$1") windows=$(realpath "$2") suite=$(realpath "$3")
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the Windows build}"
export WINEDEBUG=-all
wine=${GRANULON_WINE:-/usr/lib/wine/wine64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=("" "--bw" "--pages --lsb-first" "--pages --dither floyd-steinberg" "--pages --bw --dither atkinson" "--packed")
for system in native windows; do
  for i in "${!runs[@]}"; do
    folder="$work/$system/$i"
    mkdir -p "$folder"
    cp "$suite"/[bgq]/*.bmp "$folder"/
    (
      cd "$folder"
      # shellcheck disable=SC2086
      if [ $system = native ]; then
        "$native" ${runs[$i]} -- *.bmp >../$i.out 2>../$i.err && echo 0 >../$i.status || echo $? >../$i.status
      else
        "$wine" "$windows" ${runs[$i]} -- *.bmp >../$i.out 2>../$i.err && echo 0 >../$i.status || echo $? >../$i.status
      fi
    )
  done
done

# Messages end lines with LF on Linux and CRLF through the Windows C runtime.
sed -i 's/\r$//' "$work"/windows/*.err
if ! diff -r "$work/native" "$work/windows"; then
  echo "granulon-bin.exe differs from granulon-bin" >&2
  exit 1
fi
bins=$(find "$work/native" -name '*.bin' | wc -l)
echo "same .bin files ($bins), messages and exit statuses on Linux and Windows"
