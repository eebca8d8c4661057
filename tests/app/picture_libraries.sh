#!/usr/bin/env bash
# The desktop program opens granulon-bin's picture kinds (PNG, netpbm, JPEG,
# GIF, WebP) with granulon-bin's readers, linked into it:
#   picture_libraries.sh <granulon executable> <the readers' archive>
# - it names libspng, libjpeg, giflib and libwebp among the libraries it
#   needs (NEEDED): they are linked, not loaded later from elsewhere;
# - every symbol it takes from them is one the readers' archive
#   (src/platform/formats) takes: no other part of the program calls a
#   picture library, so the readers are the one way in;
# - it needs no font library (FreeType, fontconfig, HarfBuzz), which only
#   granulon-bin's --font uses, nor libpng. Qt's libQt6Gui brings FreeType,
#   fontconfig and libpng16 of its own, so those may appear in ldd's list,
#   but never among the libraries the program names.
set -u
export LC_ALL=C
exe=$1
readers=$2
for tool in ldd readelf nm; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

loaded=$(ldd "$exe") || { echo "FAIL: ldd $exe failed"; exit 1; }
needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAIL: readelf finds no NEEDED library in $exe"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=1; }

for library in libspng libjpeg libgif libwebp; do
  grep -q "^$library\.so" <<<"$needed" || fail "$exe does not need $library itself"
done
named=$(grep -E '^lib(freetype|fontconfig|harfbuzz|png[0-9]*)\.so' <<<"$needed" | sort -u)
[ -z "$named" ] || fail "$exe needs $(tr '\n' ' ' <<<"$named")"

# The symbols the program takes from the picture libraries ldd finds.
symbols() { awk 'NF >= 2 {print $NF}' | sed 's/@.*//' | sort -u; }
imported=$(nm -D --undefined-only "$exe" | symbols)
offered=$(printf '%s\n' "$loaded" |
  sed -nE 's/^\s*lib(spng|jpeg|turbojpeg|gif|webp|webpdemux|sharpyuv)\.so[^ ]* => (\S+).*/\2/p' |
  while read -r library; do nm -D --defined-only "$library"; done | symbols)
taken=$(comm -12 <(printf '%s\n' "$imported") <(printf '%s\n' "$offered"))
[ -n "$taken" ] || fail "$exe takes no symbol from the picture libraries ldd lists"
by_readers=$(nm --undefined-only "$readers" | symbols)
elsewhere=$(comm -23 <(printf '%s\n' "$taken") <(printf '%s\n' "$by_readers"))
[ -z "$elsewhere" ] || fail "$exe calls picture libraries outside the readers: $(tr '\n' ' ' <<<"$elsewhere")"
[ $failures -eq 0 ] && echo "$exe takes $(wc -l <<<"$taken") symbols from the picture libraries, all through the readers"
exit $failures
