#!/usr/bin/env bash
# The desktop program reads pictures with its own loader (BMP, icons,
# metafiles): it must link none of granulon-bin's picture libraries.
#   picture_libraries.sh <granulon executable>
# Every library ldd lists must be other than libspng, libjpeg, giflib and
# libwebp; the program itself must not need libpng or zlib either. Qt's
# libQt6Gui brings libpng16 and zlib of its own, so those two may appear in
# ldd's list, but never among the libraries the program names (NEEDED).
set -u
export LC_ALL=C
exe=$1
command -v ldd >/dev/null || { echo "SKIP: no ldd"; exit 77; }
command -v readelf >/dev/null || { echo "SKIP: no readelf"; exit 77; }

loaded=$(ldd "$exe") || { echo "FAIL: ldd $exe failed"; exit 1; }
needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf finds no NEEDED library in $exe"; exit 1; }

failures=0
found=$(printf '%s\n' "$loaded" | grep -Eo '\blib(spng|jpeg|turbojpeg|gif|webp|webpdemux|webpmux|sharpyuv)\.so[^ ]*' | sort -u)
if [ -n "$found" ]; then
  echo "FAIL: $exe loads granulon-bin's picture libraries:"
  printf '  %s\n' $found
  failures=1
fi
named=$(printf '%s\n' "$needed" | grep -E '^lib(spng|jpeg|turbojpeg|gif|webp|webpdemux|webpmux|sharpyuv|png[0-9]*|z)\.so' | sort -u)
if [ -n "$named" ]; then
  echo "FAIL: $exe needs picture libraries itself:"
  printf '  %s\n' $named
  failures=1
fi
exit $failures
