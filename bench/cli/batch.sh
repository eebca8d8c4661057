#!/usr/bin/env bash
# Times granulon-bin on many small pictures, side by side
# with what no converter can beat, in one run: the commands take turns (one
# run of each, then the next round), with `sync` before each timed command so
# no command pays for the writes of the one before.
#
# Many pictures: COUNTS sets of 128 x 64 24-bit BMPs (frames of an animation
# for an OLED), each timed with
#   - granulon-bin --bw on all of them;
#   - the floor: read every input, write every output (1024 bytes) through a
#     temporary file and a rename, one sync at the end (granulon-write-floor);
#   - a netpbm loop, bmptopnm | ppmtopgm | pgmtopbm -threshold per picture
#     (only on sets of at most NETPBM_MAX pictures: three processes a picture).
# (One big picture against its own floor: big-picture.sh.)
# Prints each median, its ratio to the floor, to netpbm, and the growth from
# one set to the next ten times bigger.
#
# usage: bench/cli/batch.sh [BUILD_DIR]     (default: build)
# environment: COUNTS (default "200 2000 20000"), RUNS (default 3),
#              NETPBM_MAX (default 2000),
#              KEEP=1 to keep the scratch folder
set -euo pipefail

build=${1:-build}
counts=(${COUNTS:-200 2000 20000})
runs=${RUNS:-3}
netpbmMax=${NETPBM_MAX:-2000}
bin=$(realpath "$build/src/cli/granulon-bin")
generator=$(realpath "$build/bench/cli/granulon-make-bmp")
floor=$(realpath "$build/bench/cli/granulon-write-floor")
for tool in "$bin" "$generator" "$floor"; do
  [[ -x $tool ]] || { echo "batch.sh: $tool not built (cmake --build $build)" >&2; exit 2; }
done
command -v bmptopnm >/dev/null || { echo "batch.sh: missing netpbm (apt-get install netpbm)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/granulon-batch-XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then echo "scratch folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"

names=()
declare -A commands
for n in "${counts[@]}"; do
  mkdir "n$n"
  echo "generating $n pictures of 128 x 64..."
  (cd "n$n" && printf 'f%05d.bmp\n' $(seq 1 "$n") | xargs "$generator" 128 64)
  names+=("bin-$n" "floor-$n")
  commands[bin-$n]="cd n$n && '$bin' --bw f*.bmp"
  commands[floor-$n]="cd n$n && '$floor' 1024 f*.bmp"
  if ((n <= netpbmMax)); then
    names+=("netpbm-$n")
    commands[netpbm-$n]="cd n$n && for f in f*.bmp; do bmptopnm -quiet \"\$f\" | ppmtopgm | pgmtopbm -threshold > \"\${f%.bmp}.pbm\"; done"
  fi
done

# A first round, untimed, fills the page cache and checks every command.
for name in "${names[@]}"; do bash -c "${commands[$name]}" >/dev/null; done
declare -A samples
for ((r = 1; r <= runs; ++r)); do
  echo "round $r of $runs..."
  for name in "${names[@]}"; do
    sync
    start=$(date +%s%N)
    bash -c "${commands[$name]}" >/dev/null
    samples[$name]+=" $(( $(date +%s%N) - start ))"
  done
done
median() {
  printf '%s\n' ${samples[$1]} | sort -n |
    awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e9 }'
}

echo
echo "median wall time of $runs interleaved runs, sync before each"
printf '%-8s %14s %12s %10s %12s %14s\n' pictures "granulon-bin s" "floor s" "x floor" "netpbm s" "netpbm / bin"
previous=""
for n in "${counts[@]}"; do
  b=$(median "bin-$n"); f=$(median "floor-$n")
  p=$([[ -n ${samples[netpbm-$n]:-} ]] && median "netpbm-$n" || echo -)
  awk -v n="$n" -v b="$b" -v f="$f" -v p="$p" 'BEGIN {
    printf "%-8s %14.3f %12.3f %10.2f %12s %14s\n", n, b, f, b / f, p, p == "-" ? "-" : sprintf("%.1f", p / b) }'
  [[ -n $previous ]] && awk -v a="$previous" -v b="$b" -v m="$previousN" -v n="$n" \
    'BEGIN { printf "%8s granulon-bin %d / %d pictures: %.2f times the time\n", "", n, m, b / a }'
  previous=$b; previousN=$n
done
