#!/usr/bin/env bash
# Installs what is missing, builds Granulon and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGRANULON_BUILD_TESTS=OFF -DGRANULON_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target granulon granulon-bin
exec "$root/build/src/app/granulon" "$@"
