#!/usr/bin/env bash
# Builds the picture-loader fuzzer with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in its own build folder, then runs it for
# SECONDS (default 60) over a work corpus seeded from BMP Suite and the
# regression files. Exits non-zero when the fuzzer finds a crash (the input
# is kept under <build>/artifacts/), 0 with a message when clang or
# libFuzzer is missing.
#
# Environment: GRANULON_FUZZ_BUILD_DIR (default <repo>/build-fuzz),
#              GRANULON_BMPSUITE_DIR (default <repo>/tests/data/bmpsuite).
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRANULON_FUZZ_BUILD_DIR:-$root/build-fuzz}
suite=${GRANULON_BMPSUITE_DIR:-$root/tests/data/bmpsuite}

cxx=$(command -v clang++ || true)
if [[ -z $cxx ]]; then
  echo "fuzz/run.sh: clang++ not found, fuzzing skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzz/run.sh: clang++ cannot link libFuzzer with the sanitizers (libclang-rt-dev missing?), fuzzing skipped"
  exit 0
fi

# The "fuzz" preset of CMakePresets.json, in the chosen build folder.
(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null)
cmake --build "$build" --target fuzz_picture_loader -j2

corpus=$build/corpus
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
if [[ -d $suite ]]; then
  find "$suite" -name '*.bmp' -exec cp -n {} "$corpus/" \;
else
  echo "fuzz/run.sh: no BMP Suite at $suite; seeding from the regression files only"
fi
if [[ -d $root/tests/platform/graphics/regressions ]]; then
  find "$root/tests/platform/graphics/regressions" -type f -exec cp -n {} "$corpus/" \;
fi

# libFuzzer exits non-zero as soon as it finds a crash, a leak or a timeout.
"$build/fuzz/fuzz_picture_loader" "$corpus" \
  -max_total_time="$seconds" -dict="$root/fuzz/bmp.dict" \
  -artifact_prefix="$artifacts/" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
echo "fuzz/run.sh: no crash in $seconds s"
