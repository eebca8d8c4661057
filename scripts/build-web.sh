#!/usr/bin/env bash
# Compiles the core, the libraries, the picture readers and granulon-bin's
# conversion to WebAssembly with Debian's emscripten, and leaves the one
# self-contained page build-web/granulon.html (the wasm inside, no network).
#   scripts/build-web.sh                    build
#   scripts/build-web.sh test NATIVE_BIN    build, then open the page in headless
#       Chromium and check it against the native granulon-bin (ctest --preset web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-web"
"$root/scripts/setup.sh" web

# emscripten's own tools are node scripts that need Debian's node modules;
# a node that is not Debian's own does not look in their folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# No picture library is packaged for WebAssembly: the sources of Debian's
# packages are fetched once into build-web/_deps. zlib, libspng and FreeType
# are compiled into the project's build (GRANULON_ZLIB_SOURCE_DIR,
# GRANULON_SPNG_SOURCE_DIR, GRANULON_FREETYPE_SOURCE_DIR); libjpeg-turbo, giflib and libwebp are built for
# the target into _deps/pictures (GRANULON_PICTURE_LIBS_PREFIX), libwebp
# without its x86 intrinsics, which would only be emulated.
. "$root/scripts/picture-libs.sh"
deps="$build/_deps"
fetch_source "$deps" zlib
fetch_source "$deps" libspng
fetch_source "$deps" freetype
# emscripten's answers to CMake's checks of type sizes are wrong (7 for
# size_t), which libjpeg-turbo needs: the sizes of wasm32 are given.
build_picture_libs "$deps" "$root/cmake/emscripten.cmake" emcc emar -DWEBP_ENABLE_SIMD=OFF \
  -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4

cd "$root"
native=()
[ -n "${2:-}" ] && native=(-DGRANULON_NATIVE_BIN="$(realpath "$2")")
cmake --preset web "${native[@]}" >/dev/null
cmake --build --preset web -j "$(nproc)"
echo "Built $build/granulon.html"

if [ "${1:-}" = test ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 test NATIVE_GRANULON_BIN" >&2; exit 2; }
  ctest --preset web
fi
