#!/usr/bin/env bash
# Cross-builds the core, the graphics library, the picture-format readers and
# granulon-bin for 64-bit Windows with MinGW-w64, and leaves one static
# build-windows/granulon-bin.exe that needs no DLL.
#   scripts/build-windows.sh                    build
#   scripts/build-windows.sh test [NATIVE_BIN]  build, run the tests under Wine and,
#       given the native granulon-bin, check that both write the same bytes
#       and messages for the BMP Suite
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
"$root/scripts/setup.sh" windows

# libspng, FreeType, libjpeg-turbo, giflib and libwebp are not packaged for MinGW:
# their Debian source packages are fetched once into build-windows/_deps.
# libspng and FreeType are compiled into the project's build
# (GRANULON_SPNG_SOURCE_DIR, GRANULON_FREETYPE_SOURCE_DIR; FreeType with the
# target's zlib only, for compressed PCF fonts);
# the three others are built for the target into _deps/pictures
# (GRANULON_PICTURE_LIBS_PREFIX); libwebp keeps its intrinsics.
. "$root/scripts/picture-libs.sh"
deps="$build/_deps"
fetch_source "$deps" libspng
fetch_source "$deps" freetype
build_picture_libs "$deps" "$root/cmake/mingw-w64-x86_64.cmake" x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-ar

# One Wine server kept alive for the build (whose test discovery runs the
# test programs) and the tests: each program then starts in a fraction of a
# second instead of seconds. Wine's own services start here, away from the
# tests, whose output they would otherwise hold open.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# A server an earlier run left for this prefix serves as well.
/usr/lib/wine/wineserver -p 900 2>/dev/null || true
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1

cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cp "$build/src/cli/granulon-bin.exe" "$build/granulon-bin.exe"
echo "Built $build/granulon-bin.exe"

if [ "${1:-}" = test ]; then
  # Under Wine a test program now and then fails to start at all on a busy
  # machine; such a test runs again before it counts as failed.
  ctest --preset windows -j "$(nproc)" --repeat until-pass:3
  if [ -n "${2:-}" ]; then
    "$root/tests/cli/same-bytes-on-windows.sh" "$2" "$build/granulon-bin.exe" "$root/tests/data/bmpsuite"
  fi
fi
