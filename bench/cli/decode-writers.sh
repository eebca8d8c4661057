#!/usr/bin/env bash
# Times granulon-bin --decode writing a PNG against writing a PGM of the same
# pixels (the PGM writer is a header and the gray bytes: the floor), at
# 4096 x 4096 and 8192 x 8192 (N and 4N pixels), on two kinds of .bin of
# four shades: noise (every 2-bit pixel random, the worst case for deflate)
# and a photograph-like picture (ImageMagick's plasma fractal reduced by
# granulon-bin). The commands take turns (bench/lib.sh); the sizes of the
# outputs are printed beside the times. Goal: PNG within 1.5 times the PGM.
#
# usage: bench/cli/decode-writers.sh [BUILD_DIR]     (default: build-test)
# environment: RUNS (default 5), SIZES (default "4096 8192"), KEEP=1 to keep the scratch folder
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init decode-writers.sh

build=${1:-build-test}
runs=${RUNS:-5}
read -r -a sizes <<< "${SIZES:-4096 8192}"
bin=$(bench_tool "$build" src/cli/granulon-bin)
bench_need convert:imagemagick pamscale:netpbm

bench_scratch granulon-decode-writers
echo "generating the pictures..."
for s in "${sizes[@]}"; do
  head -c $((s * s / 4)) /dev/urandom > "noise-$s.bin"
  convert -size "$((s / 4))x$((s / 4))" -seed 7 plasma:fractal -depth 8 ppm:- | pamscale 4 > "photo-$s.ppm"
  "$bin" -o "photo-$s.bin" "photo-$s.ppm"
  rm "photo-$s.ppm"
done

for s in "${sizes[@]}"; do
  for kind in noise photo; do
    for f in pgm png; do
      bench_add "$kind $s $f" "'$bin' --decode ${s}x$s -o $kind-$s.$f $kind-$s.bin"
    done
  done
done
bench_rounds "$runs"

echo "median of $runs interleaved runs, sync before each"
{
  printf 'picture\tPGM s\tPNG s\tPNG / PGM\tPGM bytes\tPNG bytes\n'
  for s in "${sizes[@]}"; do
    for kind in noise photo; do
      pgm=$(bench_median "$kind $s pgm")
      png=$(bench_median "$kind $s png")
      printf '%s %s\t%.3f\t%.3f\t%s\t%s\t%s\n' "$kind" "${s}x$s" "$pgm" "$png" "$(bench_ratio "$png" "$pgm")" \
        "$(stat -c %s "$kind-$s.pgm")" "$(stat -c %s "$kind-$s.png")"
    done
  done
} | bench_table
