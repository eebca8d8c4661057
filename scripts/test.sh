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

# Each pass's header tells how long the one before it took, so a slow pass
# shows in CI's log without timing anything by hand.
phase_start=$SECONDS
phase() {
  if [ -n "${phase_name:-}" ]; then
    echo "== ($phase_name took $((SECONDS - phase_start)) s)"
  fi
  phase_name=$1
  phase_start=$SECONDS
  echo "== $1"
}
trap 'phase_end' EXIT
phase_end() { [ -z "${phase_name:-}" ] || echo "== ($phase_name took $((SECONDS - phase_start)) s; all passes $SECONDS s)"; }

# The build configurations are the presets of CMakePresets.json.
cd "$root"

phase "Format (.clang-format)"
"$root/scripts/check-format.sh"

phase "Build and test (Release, warnings as errors)"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
if $quick; then
  echo "== Quick run: the sanitizer, Windows and fuzzing passes were left out"
  exit 0
fi

phase "Sanitizers (address, undefined): core, loader and batch converter"
cmake --preset sanitizer >/dev/null
cmake --build --preset sanitizer -j "$jobs"
ctest --preset sanitizer -j "$jobs"

phase "Windows: the cross build's tests under Wine, and the BMP Suite's bytes against the Linux build"
"$root/scripts/build-windows.sh" test "$root/build-test/src/cli/granulon-bin"

phase "Web: the page in headless Chromium, its bytes and messages against the Linux build's"
"$root/scripts/build-web.sh" test "$root/build-test/src/cli/granulon-bin"

if [ -x "$root/fuzz/run.sh" ]; then
  phase "Fuzzing every reader, 150 seconds in all"
  "$root/fuzz/run.sh" 150
fi
