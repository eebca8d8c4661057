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

# Neither zlib nor libspng is packaged for WebAssembly: the sources of
# Debian's packages are fetched once and compiled into the build.
fetch() {  # PACKAGE FOLDER FILE-THAT-MUST-BE-THERE
  if [ ! -f "$build/_deps/$2/$3" ]; then
    rm -rf "$build/_deps/$2" "$build/_deps/fetch" && mkdir -p "$build/_deps/fetch"
    (cd "$build/_deps/fetch" && apt-get source -qq "$1" >/dev/null 2>&1) ||
      { echo "apt-get source $1 failed" >&2; exit 1; }
    mv "$build"/_deps/fetch/"$1"-*/ "$build/_deps/$2"
    rm -rf "$build/_deps/fetch"
  fi
}
fetch zlib zlib inflate.c
fetch libspng libspng spng/spng.c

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
