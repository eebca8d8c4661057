#!/usr/bin/env bash
# Times granulon-bin on one large 24-bit BMP against its floor, the least any
# converter must do: read the file, then write an output of the same size as
# the .bin and flush it to disk (dd ... conv=fsync). Each mode has its own
# floor (8 MiB for black and white on 8192 x 8192, 16 MiB for four shades).
# The commands take turns (bench/lib.sh). Several build folders may be given
# to compare builds in the same run.
# Prints each command's median wall time and its ratio to its floor; goal:
# within 1.2 times.
#
# usage: bench/cli/big-picture.sh [BUILD_DIR...]     (default: build-test)
# environment: SIZE (picture side, default 8192), RUNS (default 9)
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init big-picture.sh

builds=("${@:-build-test}")
size=${SIZE:-8192}
runs=${RUNS:-9}
generator=$(bench_tool "${builds[0]}" bench/cli/granulon-make-bmp)
bins=()
for build in "${builds[@]}"; do
  bins+=("$(bench_tool "$build" src/cli/granulon-bin)")
done

bench_scratch granulon-big
"$generator" "$size" "$size" in.bmp
# shellcheck disable=SC2017  # a plane is whole bytes per row: (width / 8) * height
plane_mib=$(( size / 8 * size / 1048576 ))

bench_add "floor --bw" \
  "cat in.bmp > /dev/null && dd if=/dev/zero of=floor.bin bs=1M count=$plane_mib conv=fsync status=none"
bench_add "floor four" \
  "cat in.bmp > /dev/null && dd if=/dev/zero of=floor.bin bs=1M count=$((2 * plane_mib)) conv=fsync status=none"
for i in "${!bins[@]}"; do
  bench_add "${builds[$i]}: --bw" "'${bins[$i]}' --bw -o bw.bin in.bmp"
  bench_add "${builds[$i]}: four" "'${bins[$i]}' -o four.bin in.bmp"
done
bench_rounds "$runs"

echo "picture: $size x $size, 24 bits per pixel; median of $runs interleaved runs, sync before each"
{
  printf 'command\tmedian s\tx floor\n'
  for name in "${bench_names[@]}"; do
    t=$(bench_median "$name")
    floor=$(bench_median "floor four")
    [[ $name == *--bw ]] && floor=$(bench_median "floor --bw")
    printf '%s\t%.3f\t%s\n' "$name" "$t" "$(bench_ratio "$t" "$floor")"
  done
} | bench_table
