#!/usr/bin/env bash
# Installs the Debian packages Granulon needs that are not installed yet.
#   scripts/setup.sh run      what building and starting the program needs
#   scripts/setup.sh package  that, plus what making the Debian package needs
#   scripts/setup.sh windows  what the Windows cross build and its tests under Wine need
#   scripts/setup.sh web      what the WebAssembly build and its tests in Chromium need,
#                             with the tests' node modules (tests/web, tests/micropython, npm ci)
#   scripts/setup.sh test     all that, plus what the tests, benchmarks and fuzzer need
set -euo pipefail

# help2man and rsvg-convert make the man pages and the icons at build time.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libspng-dev libfreetype-dev help2man librsvg2-bin
  qt6-translations-l10n  # Qt's own French for its file dialogs and questions
  libjpeg62-turbo-dev libgif-dev libwebp-dev  # granulon-bin's JPEG, GIF and WebP readers
  liblz4-dev)  # LVGL's LZ4-compressed images (optional: without it, no --compress lz4)
package_packages=(dpkg-dev fakeroot file)
test_packages=(libgtest-dev libbenchmark-dev clang clang-format libclang-rt-dev
               xvfb xauth openbox xdotool wmctrl x11-utils x11-apps imagemagick netpbm
               lintian desktop-file-utils man-db appstream bash-completion
               python3-pil libjpeg-turbo-progs  # Pillow and djpeg: the readers' reference decoders
               python3-luma.oled python3-luma.lcd  # display targets against the drivers
               python3-lz4  # LVGL's LZ4 images unpacked as LVGL's LVGLImage.py does
               gifsicle webp  # animated GIF and WebP pictures for the frames' tests
               gcc-avr avr-libc  # the C headers built for an AVR board (the Uno), their arrays in flash
               fonts-dejavu-core xfonts-base fonts-terminus-otb  # the fonts the font tests convert
               fontconfig)  # fc-match, which finds a --font named without a folder
# The Windows build compiles GoogleTest (googletest), libspng, FreeType,
# libjpeg-turbo, giflib and libwebp (Debian's source packages, fetched with
# apt-get source) for the target.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 dpkg-dev)
# The web build compiles zlib and libspng (Debian's source packages) with
# emscripten; its tests drive Debian's Chromium from node with puppeteer-core
# (npm, pinned in tests/web/package-lock.json).
web_packages=(cmake ninja-build emscripten chromium nodejs dpkg-dev
              libjpeg-turbo-progs netpbm webp)  # the tests' JPEG, GIF and WebP pictures
# A node from elsewhere brings its own npm, which Debian's package would clash with.
command -v npm >/dev/null || web_packages+=(npm)

case "${1:-test}" in
  run) wanted=("${build_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${package_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
                "${web_packages[@]}") ;;
  *) echo "usage: $0 [run|package|windows|test|web]" >&2; exit 2 ;;
esac

# The tests' node modules (the web page's, MicroPython's WebAssembly port for
# the framebuf targets), each installed again only when its lock file changed.
web_modules() {
  local folder
  for folder in "$(cd "$(dirname "$0")/.." && pwd)"/tests/{web,micropython}; do
    if ! cmp -s "$folder/package-lock.json" "$folder/node_modules/.granulon-installed-lock"; then
      npm ci --prefix "$folder" --no-audit --no-fund --loglevel=error
      cp "$folder/package-lock.json" "$folder/node_modules/.granulon-installed-lock"
    fi
  done
}

# apt-get source needs the source index of Debian's main archive.
deb_src=/etc/apt/sources.list.d/granulon-deb-src.sources
source_index_missing=false
if [ "${1:-test}" = windows ] || [ "${1:-test}" = web ] || [ "${1:-test}" = test ]; then
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    source_index_missing=true
  fi
fi

missing=()
for package in "${wanted[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ] && [ "$source_index_missing" = false ]; then
  case "${1:-test}" in web|test) web_modules ;; esac
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -eq 0 ] || echo "These packages are missing; run this as root (or install them): ${missing[*]}" >&2
  [ "$source_index_missing" = false ] || echo "apt has no deb-src entry; run this as root (or add one)" >&2
  exit 1
fi
if [ "$source_index_missing" = true ]; then
  echo "Adding Debian's source index ($deb_src)"
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat >"$deb_src" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[ ${#missing[@]} -eq 0 ] || { echo "Installing: ${missing[*]}"; apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
case "${1:-test}" in web|test) web_modules ;; esac
