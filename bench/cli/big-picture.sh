#!/usr/bin/env bash
# Times granulon-bin on one large 24-bit BMP against its floor, the least any
# converter must do: read the file, then write an output of the same size as
# the .bin and flush it to disk (dd ... conv=fsync). Each mode has its own
# floor (8 MiB for black and white on 8192 x 8192, 16 MiB for four shades).
# The commands run interleaved, `sync` before each, so that a busy moment of
# the machine or dirty pages left by one command fall on all of them alike.
# Several build folders may be given to compare builds in the same run.
# Prints each command's median wall time and its ratio to its floor; goal:
# within 2 times.
#
# usage: bench/cli/big-picture.sh [BUILD_DIR...]     (default: build)
# environment: SIZE (picture side, default 8192), RUNS (default 9)
set -euo pipefail

builds=("${@:-build}")
size=${SIZE:-8192}
runs=${RUNS:-9}
generator=$(realpath "${builds[0]}/bench/cli/granulon-make-bmp")
bins=()
for build in "${builds[@]}"; do
  bins+=("$(realpath "$build/src/cli/granulon-bin")")
done
for tool in "$generator" "${bins[@]}"; do
  [[ -x $tool ]] || { echo "big-picture.sh: $tool not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/granulon-big-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$generator" "$size" "$size" in.bmp
plane_mib=$(( size / 8 * size / 1048576 ))  # a plane is whole bytes per row

names=("floor --bw" "floor four")
commands=(
  "cat in.bmp > /dev/null && dd if=/dev/zero of=floor.bin bs=1M count=$plane_mib conv=fsync status=none"
  "cat in.bmp > /dev/null && dd if=/dev/zero of=floor.bin bs=1M count=$((2 * plane_mib)) conv=fsync status=none"
)
for i in "${!bins[@]}"; do
  names+=("${builds[$i]}: --bw" "${builds[$i]}: four")
  commands+=("'${bins[$i]}' --bw -o bw.bin in.bmp" "'${bins[$i]}' -o four.bin in.bmp")
done

declare -A samples
for ((r = 0; r <= runs; ++r)); do  # run 0 warms the page cache, not counted
  for i in "${!names[@]}"; do
    sync
    start=$(date +%s%N)
    bash -c "${commands[$i]}"
    ((r == 0)) || samples[${names[$i]}]+=" $(( $(date +%s%N) - start ))"
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1e9 }'; }
echo "picture: $size x $size, 24 bits per pixel; median of $runs interleaved runs, sync before each"
floor_bw=$(median <<< "${samples[floor --bw]}")
floor_four=$(median <<< "${samples[floor four]}")
for name in "${names[@]}"; do
  t=$(median <<< "${samples[$name]}")
  f=$floor_four
  [[ $name == *--bw ]] && f=$floor_bw
  awk -v n="$name" -v t="$t" -v f="$f" 'BEGIN { printf "%-40s %8.3f s %6.2f x floor\n", n, t, t / f }'
done
