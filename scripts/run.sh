#!/usr/bin/env bash
# Installs what is missing, builds Granulon and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release
exec "$root/build/src/app/granulon" "$@"
