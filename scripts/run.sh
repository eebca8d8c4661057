#!/usr/bin/env bash
# Installs what is missing, builds Granulon, granulon-bin and their man pages
# (build/packaging/man: man -l reads them before installing) and starts Granulon.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release
exec "$root/build/src/app/granulon" "$@"
