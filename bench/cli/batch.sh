#!/usr/bin/env bash
# Times granulon-bin on many small pictures, side by side with what no
# converter can beat, in one run: the commands take turns (bench/lib.sh).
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
# usage: bench/cli/batch.sh [BUILD_DIR]     (default: build-test)
# environment: COUNTS (default "200 2000 20000"), RUNS (default 3),
#              NETPBM_MAX (default 2000),
#              BUSY=1 to time everything while another process writes to the
#              same disk without pause (dd of 256 MiB at a time into the
#              scratch folder, never flushed: the dirty data of a neighbour),
#              KEEP=1 to keep the scratch folder
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init batch.sh

build=${1:-build-test}
read -ra counts <<< "${COUNTS:-200 2000 20000}"
runs=${RUNS:-3}
netpbmMax=${NETPBM_MAX:-2000}
bin=$(bench_tool "$build" src/cli/granulon-bin)
generator=$(bench_tool "$build" bench/cli/granulon-make-bmp)
floor=$(bench_tool "$build" bench/cli/granulon-write-floor)
bench_need bmptopnm:netpbm

bench_scratch granulon-batch
for n in "${counts[@]}"; do
  mkdir "n$n"
  echo "generating $n pictures of 128 x 64..."
  (cd "n$n" && printf 'f%05d.bmp\n' $(seq 1 "$n") | xargs "$generator" 128 64)
  bench_add "bin-$n" "cd n$n && '$bin' --bw f*.bmp"
  bench_add "floor-$n" "cd n$n && '$floor' 1024 f*.bmp"
  if ((n <= netpbmMax)); then
    bench_add "netpbm-$n" \
      "cd n$n && for f in f*.bmp; do bmptopnm -quiet \"\$f\" | ppmtopgm | pgmtopbm -threshold > \"\${f%.bmp}.pbm\"; done"
  fi
done
if [[ ${BUSY:-0} == 1 ]]; then
  # In its own process group, so that the whole loop goes at exit.
  setsid bash -c 'while :; do dd if=/dev/zero of=busy.bin bs=1M count=256 status=none; done' &
  busy=$!
  trap 'kill -- -$busy 2>/dev/null; rm -f "$bench_work/busy.bin"; [[ ${KEEP:-0} == 1 ]] || rm -rf "$bench_work"' EXIT
  echo "a neighbour writes to the disk without pause"
  sleep 2
fi
bench_rounds "$runs"

echo
echo "median wall time of $runs interleaved runs, sync before each"
{
  printf 'pictures\tgranulon-bin s\tfloor s\tx floor\tnetpbm s\tnetpbm / bin\tgrowth\n'
  previous=""
  for n in "${counts[@]}"; do
    b=$(bench_median "bin-$n")
    f=$(bench_median "floor-$n")
    p=- ratio=- growth=-
    if [[ -n ${bench_commands[netpbm-$n]:-} ]]; then
      p=$(printf '%.3f' "$(bench_median "netpbm-$n")")
      ratio=$(bench_ratio "$p" "$b")
    fi
    [[ -z $previous ]] || growth="$(bench_ratio "$b" "$previous") x for $(bench_ratio "$n" "$previousN") x pictures"
    printf '%s\t%.3f\t%.3f\t%s\t%s\t%s\t%s\n' "$n" "$b" "$f" "$(bench_ratio "$b" "$f")" "$p" "$ratio" "$growth"
    previous=$b previousN=$n
  done
} | bench_table
