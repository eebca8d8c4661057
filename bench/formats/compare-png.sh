#!/usr/bin/env bash
# Times granulon-bin on one large PNG beside decoding it alone with libspng
# and beside the netpbm pipeline, in one run on the same file:
#   - libspng alone, rows decoded and dropped (granulon-spng-decode): the floor;
#   - granulon-bin in four-shade and in black-and-white mode;
#   - pngtopnm | ppmtopgm | pgmtopbm.
# The commands take turns (bench/lib.sh). Prints each command's median wall
# time and its ratio to the floor and to netpbm. Goal: granulon-bin within
# 1.3 times the floor.
#
# usage: bench/formats/compare-png.sh [BUILD_DIR]     (default: build-test)
# environment: SIZE (picture side, a multiple of 8, default 8192), RUNS (default 10),
#              KEEP=1 to keep the scratch folder
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init compare-png.sh

build=${1:-build-test}
size=${SIZE:-8192}
runs=${RUNS:-10}
bin=$(bench_tool "$build" src/cli/granulon-bin)
floor=$(bench_tool "$build" bench/formats/granulon-spng-decode)
generator=$(bench_tool "$build" bench/cli/granulon-make-bmp)
bench_need bmptopnm:netpbm pnmtopng:netpbm pngtopnm:netpbm

bench_scratch granulon-compare-png

echo "generating a $size x $size RGB PNG..."
"$generator" "$size" "$size" in.bmp
bmptopnm -quiet in.bmp | pnmtopng > in.png
rm in.bmp
ls -l in.png
"$bin" -o probe.bin in.png >/dev/null 2>probe.err ||
  { echo "compare-png.sh: granulon-bin cannot convert the picture (SIZE must be a multiple of 8):" >&2
    cat probe.err >&2; exit 2; }

bench_add floor "'$floor' in.png"
bench_add granulon-bin "'$bin' -o four.bin in.png"
bench_add granulon-bin-bw "'$bin' --bw -o bw.bin in.png"
bench_add netpbm "pngtopnm in.png | ppmtopgm | pgmtopbm -threshold > netpbm.pbm"
bench_rounds "$runs"

echo
echo "picture: $size x $size RGB PNG; median of $runs interleaved runs, sync before each"
bench_summary floor netpbm
echo
status=0
for name in granulon-bin granulon-bin-bw; do
  bench_goal "$name, times libspng alone" "$(bench_ratio "$(bench_median "$name")" "$(bench_median floor)")" "<=" 1.3 ||
    status=1
done
exit $status
