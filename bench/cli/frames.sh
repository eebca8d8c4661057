#!/usr/bin/env bash
# Times granulon-bin --frames turning an animation of 128 x 64 pixels into
# one C header, at 100 and at 1000 frames, beside giflib alone decoding the
# same frames (granulon-gif-decode: DGifSlurp, the floor), in one run, the
# commands taking turns (bench/lib.sh). Goals: the 1000-frame header within
# 3 times giflib alone, and the cost linear in the frames (1000 frames at
# most 11 times 100, process start included).
#
# usage: bench/cli/frames.sh [BUILD_DIR]     (default: build-test)
# environment: FRAMES (the larger count, default 1000; the smaller is a
#              tenth), WIDTH (128), HEIGHT (64), RUNS (default 10), KEEP=1
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init frames.sh

build=${1:-build-test}
many=${FRAMES:-1000}
few=$((many / 10))
width=${WIDTH:-128}
height=${HEIGHT:-64}
runs=${RUNS:-10}
bin=$(bench_tool "$build" src/cli/granulon-bin)
floor=$(bench_tool "$build" bench/formats/granulon-gif-decode)
generator=$(bench_tool "$build" bench/cli/granulon-make-gif)

bench_scratch granulon-frames

for n in "$few" "$many"; do
  "$generator" "$n" "$width" "$height" "anim-$n.gif"
  "$bin" --bw --frames --format c -o "probe-$n.h" "anim-$n.gif" >/dev/null 2>probe.err ||
    { echo "frames.sh: granulon-bin cannot convert the animation:" >&2; cat probe.err >&2; exit 2; }
done
ls -l anim-*.gif probe-*.h

for n in "$few" "$many"; do
  bench_add "giflib-$n" "'$floor' anim-$n.gif"
  bench_add "granulon-bin-$n" "'$bin' --bw --frames --format c -o anim-$n.h anim-$n.gif"
  bench_add "granulon-bin-four-$n" "'$bin' --frames --format c -o four-$n.h anim-$n.gif"
done
bench_rounds "$runs"

echo
echo "animation: $width x $height, $few and $many frames; median of $runs interleaved runs, sync before each"
bench_summary "giflib-$many"
echo
status=0
for mode in granulon-bin granulon-bin-four; do
  bench_goal "$mode, $many frames, times giflib alone" \
    "$(bench_ratio "$(bench_median "$mode-$many")" "$(bench_median "giflib-$many")")" "<=" 3 || status=1
  bench_goal "$mode, $many frames over $few" \
    "$(bench_ratio "$(bench_median "$mode-$many")" "$(bench_median "$mode-$few")")" "<=" 11 || status=1
done
exit $status
