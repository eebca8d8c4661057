#!/usr/bin/env bash
# Times granulon-bin on one large 24-bit BMP beside other ways of getting a
# one-bit picture out of it, in one run on the same file:
#   - reading the file (cat), the floor no converter can beat;
#   - granulon-bin in four-shade and in black-and-white mode;
#   - ImageMagick (average gray, 50% threshold, to PBM);
#   - the netpbm pipeline bmptopnm | ppmtopgm | pgmtopbm.
# Prints each command's median wall time and its ratio to the floor and to
# netpbm. Goals: granulon-bin at least 10 times faster than netpbm, and
# within 6 times the floor.
#
# usage: bench/cli/compare.sh [BUILD_DIR]     (default: build)
# environment: SIZE (picture side, default 8192), RUNS (default 10),
#              KEEP=1 to keep the scratch folder
set -euo pipefail

build=${1:-build}
size=${SIZE:-8192}
runs=${RUNS:-10}
bin=$(realpath "$build/src/cli/granulon-bin")
generator=$(realpath "$build/bench/cli/granulon-make-bmp")
for tool in "$bin" "$generator"; do
  [[ -x $tool ]] || { echo "compare.sh: $tool not built (cmake --build $build)" >&2; exit 2; }
done

# The real ImageMagick, not a wrapper script that may stand in front of it.
magick=""
for candidate in magick convert-im6.q16 convert-im6 convert; do
  if command -v "$candidate" >/dev/null; then magick=$(command -v "$candidate"); break; fi
done
missing=()
[[ -n $magick ]] || missing+=(imagemagick)
command -v bmptopnm >/dev/null || missing+=(netpbm)
if ((${#missing[@]})); then
  echo "compare.sh: missing ${missing[*]} (apt-get install ${missing[*]})" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/granulon-compare-XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then echo "scratch folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"

# Debian's ImageMagick policy caps a picture's memory at 256 MiB, which
# sends an 8192 x 8192 picture to a disk cache or refuses it outright; this
# run gets limits of its own.
mkdir magick
cat > magick/policy.xml <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="disk" value="32GiB"/>
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH=$work/magick

echo "generating a $size x $size 24-bit BMP..."
"$generator" "$size" "$size" in.bmp
ls -l in.bmp

names=(floor granulon-bin granulon-bin-bw imagemagick netpbm)
commands=(
  "cat in.bmp > /dev/null"
  "'$bin' -o four.bin in.bmp"
  "'$bin' --bw -o bw.bin in.bmp"
  "'$magick' in.bmp -grayscale Average -threshold 50% pbm:magick.pbm"
  "bmptopnm -quiet in.bmp | ppmtopgm | pgmtopbm -threshold > netpbm.pbm"
)

declare -A median
if command -v hyperfine >/dev/null; then
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  hyperfine --style basic --warmup 1 --runs "$runs" --export-csv times.csv "${args[@]}"
  # command,mean,stddev,median,user,system,min,max
  while IFS=, read -r name _ _ med _; do
    [[ $name == command ]] || median[$name]=$med
  done < times.csv
else
  echo "(hyperfine not found: timing with date over $runs runs)"
  for i in "${!names[@]}"; do
    bash -c "${commands[$i]}"  # warm-up, also fills the page cache
    samples=()
    for ((r = 0; r < runs; ++r)); do
      start=$(date +%s%N)
      bash -c "${commands[$i]}"
      samples+=($(( $(date +%s%N) - start )))
    done
    median[${names[$i]}]=$(printf '%s\n' "${samples[@]}" | sort -n |
      awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m / 1e9 }')
  done
fi

# The outputs must hold what they claim: granulon-bin's sizes are fixed by
# the format.
# shellcheck disable=SC2017  # a plane is whole bytes per row: (width / 8) * height
plane=$(( size / 8 * size ))
[[ $(stat -c %s four.bin) == $((2 * plane)) && $(stat -c %s bw.bin) == "$plane" ]] ||
  { echo "compare.sh: granulon-bin wrote files of the wrong size" >&2; exit 1; }

echo
echo "picture: $size x $size, 24 bits per pixel; median of $runs runs"
printf '%-18s %10s %10s %12s\n' command "median s" "x floor" "netpbm / x"
for name in "${names[@]}"; do
  awk -v n="$name" -v t="${median[$name]}" -v f="${median[floor]}" -v p="${median[netpbm]}" \
    'BEGIN { printf "%-18s %10.3f %10.2f %12.2f\n", n, t, t / f, p / t }'
done
echo
status=0
for name in granulon-bin granulon-bin-bw; do
  awk -v n="$name" -v t="${median[$name]}" -v f="${median[floor]}" -v p="${median[netpbm]}" 'BEGIN {
    fast = p / t >= 10; near = t / f <= 6
    printf "%s: %.1f times faster than netpbm (goal 10: %s), %.2f times the floor (goal 6: %s)\n",
      n, p / t, fast ? "met" : "MISSED", t / f, near ? "met" : "MISSED"
    exit !(fast && near) }' || status=1
done
exit $status
