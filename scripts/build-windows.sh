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

# libspng, libjpeg-turbo, giflib and libwebp are not packaged for MinGW:
# their Debian source packages are fetched once into build-windows/_deps.
deps="$build/_deps"
fetch_source() {
  local package=$1
  [ -d "$deps/$package" ] && return
  rm -rf "$deps/fetching" && mkdir -p "$deps/fetching"
  (cd "$deps/fetching" && apt-get source -qq "$package" >/dev/null 2>&1) ||
    { echo "apt-get source $package failed" >&2; exit 1; }
  mv "$deps/fetching/$package"-*/ "$deps/$package"
  rm -rf "$deps/fetching"
}
for package in libspng libjpeg-turbo giflib libwebp; do fetch_source "$package"; done

# libspng is compiled into the project's build (GRANULON_SPNG_SOURCE_DIR);
# the three others are built once, static and for the target, with their
# own build systems (giflib has none worth it: six files), into
# _deps/pictures (GRANULON_PICTURE_LIBS_PREFIX). libjpeg-turbo goes without
# its SIMD code, which needs nasm; libwebp keeps its intrinsics.
pictures="$deps/pictures"
if [ ! -f "$pictures/built" ]; then
  echo "Building libjpeg-turbo, giflib and libwebp for Windows into $pictures"
  toolchain="$root/cmake/mingw-w64-x86_64.cmake"
  rm -rf "$pictures" && mkdir -p "$pictures/lib" "$pictures/include/webp"
  cmake -S "$deps/libjpeg-turbo" -B "$deps/libjpeg-turbo-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DCMAKE_INSTALL_PREFIX="$pictures" >/dev/null
  cmake --build "$deps/libjpeg-turbo-build" -j "$(nproc)" --target jpeg-static >/dev/null
  cp "$deps/libjpeg-turbo-build/libjpeg.a" "$pictures/lib/"
  cp "$deps/libjpeg-turbo"/{jpeglib.h,jerror.h,jmorecfg.h} "$deps/libjpeg-turbo-build/jconfig.h" "$pictures/include/"
  cmake -S "$deps/libwebp" -B "$deps/libwebp-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF >/dev/null
  cmake --build "$deps/libwebp-build" -j "$(nproc)" --target webp webpdemux libwebpmux >/dev/null
  cp "$deps/libwebp-build"/{libwebp.a,libwebpdemux.a,libwebpmux.a} "$pictures/lib/"
  cp "$deps/libwebp/src/webp"/{decode.h,demux.h,encode.h,mux.h,mux_types.h,types.h} "$pictures/include/webp/"
  mkdir -p "$deps/giflib-build"
  for source in dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$deps/giflib/$source.c" -o "$deps/giflib-build/$source.o"
  done
  x86_64-w64-mingw32-ar rcs "$pictures/lib/libgif.a" "$deps/giflib-build"/*.o
  cp "$deps/giflib/gif_lib.h" "$pictures/include/"
  touch "$pictures/built"
fi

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
