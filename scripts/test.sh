#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test: the full build, then the loader and core again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
jobs=$(nproc)

echo "== Build and test (Release, warnings as errors)"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRANULON_WERROR=ON >/dev/null
cmake --build "$root/build-test" -j "$jobs"
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

echo "== Sanitizers (address, undefined): core, loader and batch converter"
cmake -S "$root" -B "$root/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRANULON_WERROR=ON \
  -DGRANULON_SANITIZE=address,undefined -DGRANULON_BUILD_UI=OFF -DGRANULON_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j "$jobs"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"

if [ -x "$root/fuzz/run.sh" ]; then
  echo "== Fuzzing the picture loader for 60 seconds"
  "$root/fuzz/run.sh" 60
fi
