#!/usr/bin/env bash
# Times granulon-bin on one large 24-bit BMP beside other ways of getting a
# one-bit picture out of it, in one run on the same file:
#   - reading the file (cat), the floor no converter can beat;
#   - granulon-bin in four-shade and in black-and-white mode;
#   - ImageMagick (average gray, 50% threshold, to PBM);
#   - the netpbm pipeline bmptopnm | ppmtopgm | pgmtopbm.
# The commands take turns (bench/lib.sh). Prints each command's median wall
# time and its ratio to the floor and to netpbm. Goals: granulon-bin at least
# 10 times faster than netpbm, and within 6 times the floor.
#
# usage: bench/cli/compare.sh [BUILD_DIR]     (default: build-test)
# environment: SIZE (picture side, default 8192), RUNS (default 10),
#              KEEP=1 to keep the scratch folder
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init compare.sh

build=${1:-build-test}
size=${SIZE:-8192}
runs=${RUNS:-10}
bin=$(bench_tool "$build" src/cli/granulon-bin)
generator=$(bench_tool "$build" bench/cli/granulon-make-bmp)

# The real ImageMagick, not a wrapper script that may stand in front of it.
magick=""
for candidate in magick convert-im6.q16 convert-im6 convert; do
  if command -v "$candidate" >/dev/null; then magick=$(command -v "$candidate"); break; fi
done
[[ -n $magick ]] || bench_need convert:imagemagick
bench_need bmptopnm:netpbm

bench_scratch granulon-compare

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
export MAGICK_CONFIGURE_PATH=$bench_work/magick

echo "generating a $size x $size 24-bit BMP..."
"$generator" "$size" "$size" in.bmp
ls -l in.bmp

bench_add floor "cat in.bmp > /dev/null"
bench_add granulon-bin "'$bin' -o four.bin in.bmp"
bench_add granulon-bin-bw "'$bin' --bw -o bw.bin in.bmp"
bench_add imagemagick "'$magick' in.bmp -grayscale Average -threshold 50% pbm:magick.pbm"
bench_add netpbm "bmptopnm -quiet in.bmp | ppmtopgm | pgmtopbm -threshold > netpbm.pbm"
bench_rounds "$runs"

# The outputs must hold what they claim: granulon-bin's sizes are fixed by
# the format.
# shellcheck disable=SC2017  # a plane is whole bytes per row: (width / 8) * height
plane=$(( size / 8 * size ))
[[ $(stat -c %s four.bin) == $((2 * plane)) && $(stat -c %s bw.bin) == "$plane" ]] ||
  { echo "compare.sh: granulon-bin wrote files of the wrong size" >&2; exit 1; }

echo
echo "picture: $size x $size, 24 bits per pixel; median of $runs interleaved runs, sync before each"
bench_summary floor netpbm
echo
status=0
for name in granulon-bin granulon-bin-bw; do
  t=$(bench_median "$name")
  bench_goal "$name, times faster than netpbm" "$(bench_ratio "$(bench_median netpbm)" "$t")" ">=" 10 || status=1
  bench_goal "$name, times the floor" "$(bench_ratio "$t" "$(bench_median floor)")" "<=" 6 || status=1
done
exit $status
