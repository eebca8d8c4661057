#!/usr/bin/env bash
# Installs the Debian packages Granulon needs that are not installed yet.
#   scripts/setup.sh run      what building and starting the program needs
#   scripts/setup.sh package  that, plus what making the Debian package needs
#   scripts/setup.sh test     all that, plus what the tests, benchmarks and fuzzer need
set -euo pipefail

# help2man and rsvg-convert make the man pages and the icons at build time.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libspng-dev help2man librsvg2-bin
  qt6-translations-l10n)  # Qt's own French for its file dialogs and questions
package_packages=(dpkg-dev fakeroot file)
test_packages=(libgtest-dev libbenchmark-dev clang libclang-rt-dev
               xvfb xauth openbox xdotool wmctrl x11-utils x11-apps imagemagick netpbm hyperfine
               lintian desktop-file-utils man-db appstream bash-completion)

case "${1:-test}" in
  run) wanted=("${build_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing; run this as root (or install them): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
