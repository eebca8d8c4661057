#!/usr/bin/env bash
# Installs what is missing, builds Granulon and makes its Debian package:
# build-package/packages/granulon_<version>_<architecture>.deb, which
# "apt install ./granulon_*.deb" installs with its dependencies.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-package
"$root/scripts/setup.sh" package
# The web page the package carries under /usr/share/granulon/web.
"$root/scripts/build-web.sh"
# Debian's own build flags, hardening included, as a Debian package is built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DGRANULON_BUILD_TESTS=OFF -DGRANULON_BUILD_BENCH=OFF \
  -DGRANULON_WEB_PAGE_FILE="$root/build-web/granulon.html" >/dev/null
cmake --build "$build"
rm -rf "$build/packages"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/packages"
rm -rf "$build/packages/_CPack_Packages"
ls "$build"/packages/*.deb
