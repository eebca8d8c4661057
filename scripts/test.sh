#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# Debian's hardening flags, and runs every test: the full build, then the
# loader and core again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Windows build's tests under Wine, then the web page's in headless
# Chromium, then a short fuzzing pass over every reader. CI runs this.
#   scripts/test.sh           every pass
#   scripts/test.sh --quick   the first only (the Release build's tests), for development
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh" test
jobs=$(nproc)

# The build configurations are the presets of CMakePresets.json.
cd "$root"

echo "== Format (.clang-format)"
"$root/scripts/check-format.sh"

echo "== Build and test (Release, warnings as errors)"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
if $quick; then
  echo "== Quick run: the sanitizer, Windows and fuzzing passes were left out"
  exit 0
fi

echo "== Sanitizers (address, undefined): core, loader and batch converter"
cmake --preset sanitizer >/dev/null
cmake --build --preset sanitizer -j "$jobs"
ctest --preset sanitizer -j "$jobs"

echo "== Windows: the cross build's tests under Wine, and the BMP Suite's bytes against the Linux build"
"$root/scripts/build-windows.sh" test "$root/build-test/src/cli/granulon-bin"

echo "== Web: the page in headless Chromium, its bytes and messages against the Linux build's"
"$root/scripts/build-web.sh" test "$root/build-test/src/cli/granulon-bin"

if [ -x "$root/fuzz/run.sh" ]; then
  echo "== Fuzzing every reader, 150 seconds in all"
  "$root/fuzz/run.sh" 150
fi
