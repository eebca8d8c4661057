#!/usr/bin/env bash
# Times granulon-bin on one large PNG beside decoding it alone with libspng
# and beside the netpbm pipeline, in one run on the same file:
#   - libspng alone, rows decoded and dropped (granulon-spng-decode): the floor;
#   - granulon-bin in four-shade and in black-and-white mode;
#   - pngtopnm | ppmtopgm | pgmtopbm.
# Prints each command's median wall time and its ratio to the floor and to
# netpbm. Goal: granulon-bin within 1.3 times the floor.
#
# usage: bench/formats/compare-png.sh [BUILD_DIR]     (default: build)
# environment: SIZE (picture side, a multiple of 8, default 8192), RUNS (default 10),
#              KEEP=1 to keep the scratch folder
set -euo pipefail

build=${1:-build}
size=${SIZE:-8192}
runs=${RUNS:-10}
bin=$(realpath "$build/src/cli/granulon-bin")
floor=$(realpath "$build/bench/formats/granulon-spng-decode")
generator=$(realpath "$build/bench/cli/granulon-make-bmp")
for tool in "$bin" "$floor" "$generator"; do
  [[ -x $tool ]] || { echo "compare-png.sh: $tool not built (cmake --build $build)" >&2; exit 2; }
done
for tool in bmptopnm pnmtopng pngtopnm hyperfine; do
  command -v "$tool" >/dev/null || { echo "compare-png.sh: $tool missing (scripts/setup.sh test)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/granulon-compare-png-XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then echo "scratch folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"

echo "generating a $size x $size RGB PNG..."
"$generator" "$size" "$size" in.bmp
bmptopnm -quiet in.bmp | pnmtopng > in.png
rm in.bmp
ls -l in.png
"$bin" -o probe.bin in.png >/dev/null 2>probe.err ||
  { echo "compare-png.sh: granulon-bin cannot convert the picture (SIZE must be a multiple of 8):" >&2
    cat probe.err >&2; exit 2; }

names=(floor granulon-bin granulon-bin-bw netpbm)
commands=(
  "'$floor' in.png"
  "'$bin' -o four.bin in.png"
  "'$bin' --bw -o bw.bin in.png"
  "pngtopnm in.png | ppmtopgm | pgmtopbm -threshold > netpbm.pbm"
)
args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv times.csv "${args[@]}"
declare -A median
# command,mean,stddev,median,user,system,min,max
while IFS=, read -r name _ _ med _; do
  [[ $name == command ]] || median[$name]=$med
done < times.csv

echo
echo "picture: $size x $size RGB PNG; median of $runs runs"
printf '%-18s %10s %10s %12s\n' command "median s" "x floor" "netpbm / x"
for name in "${names[@]}"; do
  awk -v n="$name" -v t="${median[$name]}" -v f="${median[floor]}" -v p="${median[netpbm]}" \
    'BEGIN { printf "%-18s %10.3f %10.2f %12.2f\n", n, t, t / f, p / t }'
done
echo
status=0
for name in granulon-bin granulon-bin-bw; do
  awk -v n="$name" -v t="${median[$name]}" -v f="${median[floor]}" 'BEGIN {
    near = t / f <= 1.3
    printf "%s: %.2f times libspng alone (goal 1.3: %s)\n", n, t / f, near ? "met" : "MISSED"
    exit !near }' || status=1
done
exit $status
