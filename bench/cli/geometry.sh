#!/usr/bin/env bash
# Times granulon-bin fitting pictures to a panel against decoding them alone,
# each at N and 10 N, the commands taking turns (bench/lib.sh):
#   - an RGB PNG of 2592 x 2592 and of 8192 x 8192 to 296 x 128, beside
#     libspng decoding it alone (granulon-spng-decode); goal: within 1.15 times;
#   - a JPEG of 1900 x 1266 and of 6000 x 4000 to 128 x 64, beside djpeg
#     decoding it whole to /dev/null; goal: within 0.5 times, and at most
#     64 MB of peak memory (the largest resident size, from /usr/bin/time, in
#     a run of its own); djpeg -scale 1/8 beside them, the decoder's own
#     scaled decoding, which granulon-bin asks for;
#   - 100 and 1000 JPEGs of 1920 x 1080 (frames of a video) to 128 x 64 in
#     one call on every core: the second should take ten times the first.
# The pictures are photograph-like, ImageMagick's plasma fractal with 8 bits a
# sample (noise decodes slower, which would flatter the ratios); the PNGs are
# a quarter-size plasma enlarged four times by pamscale, ImageMagick being
# slow at 8192 x 8192.
#
# usage: bench/cli/geometry.sh [BUILD_DIR]     (default: build-test)
# environment: RUNS (default 5), FRAMES (default "100 1000"), KEEP=1 to keep the scratch folder
set -euo pipefail
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/../lib.sh"
bench_init geometry.sh

build=${1:-build-test}
runs=${RUNS:-5}
read -r -a frames <<< "${FRAMES:-100 1000}"
bin=$(bench_tool "$build" src/cli/granulon-bin)
spng=$(bench_tool "$build" bench/formats/granulon-spng-decode)
bench_need convert:imagemagick pamscale:netpbm pnmtopng:netpbm cjpeg:libjpeg-turbo-progs \
  djpeg:libjpeg-turbo-progs /usr/bin/time:time

bench_scratch granulon-geometry
echo "generating the pictures..."
plasma() { convert -size "$1" -seed 7 plasma:fractal -depth 8 ppm:-; }
plasma 648x648 | pamscale 4 | pnmtopng > png-n.png
plasma 2048x2048 | pamscale 4 | pnmtopng > png-10n.png
plasma 1900x1266 | cjpeg -quality 90 > jpeg-n.jpg
plasma 6000x4000 | cjpeg -quality 90 > jpeg-10n.jpg
plasma 1920x1080 | cjpeg -quality 90 > frame.jpg
for n in "${frames[@]}"; do
  mkdir "frames-$n"
  for i in $(seq -w 1 "$n"); do cp frame.jpg "frames-$n/f$i.jpg"; done
done

declare -A floor_of
for p in png-n png-10n; do
  bench_add "$p spng" "'$spng' $p.png"
  bench_add "$p bin" "'$bin' --size 296x128 -o $p.bin $p.png"
  floor_of[$p bin]="$p spng"
done
for p in jpeg-n jpeg-10n; do
  bench_add "$p djpeg" "djpeg -outfile /dev/null $p.jpg"
  bench_add "$p djpeg 1/8" "djpeg -scale 1/8 -outfile /dev/null $p.jpg"
  bench_add "$p bin" "'$bin' --size 128x64 -o $p.bin $p.jpg"
  floor_of[$p djpeg 1/8]="$p djpeg"
  floor_of[$p bin]="$p djpeg"
done
for n in "${frames[@]}"; do
  bench_add "frames-$n bin" "cd frames-$n && '$bin' --bw --size 128x64 f*.jpg"
done
bench_rounds "$runs"

declare -A peak
for p in jpeg-n jpeg-10n; do
  /usr/bin/time -f %M -o $p.rss "$bin" --size 128x64 -o $p.bin $p.jpg
  peak[$p bin]=$(awk '{ printf "%.1f MB", $1 / 1024 }' $p.rss)
done

echo "median of $runs interleaved runs; $(nproc) processors"
{
  printf 'command\tmedian s\tx floor\tpeak\n'
  for name in "${bench_names[@]}"; do
    t=$(bench_median "$name")
    ratio=""
    [[ -z ${floor_of[$name]:-} ]] || ratio=$(bench_ratio "$t" "$(bench_median "${floor_of[$name]}")")
    printf '%s\t%.3f\t%s\t%s\n' "$name" "$t" "$ratio" "${peak[$name]:-}"
  done
} | bench_table
status=0
bench_goal "8192 x 8192 PNG to 296 x 128, x libspng alone" \
  "$(bench_ratio "$(bench_median "png-10n bin")" "$(bench_median "png-10n spng")")" "<=" 1.15 || status=1
bench_goal "6000 x 4000 JPEG to 128 x 64, x djpeg" \
  "$(bench_ratio "$(bench_median "jpeg-10n bin")" "$(bench_median "jpeg-10n djpeg")")" "<=" 0.5 || status=1
for set in "png-n png-10n" "jpeg-n jpeg-10n" "frames-${frames[0]} frames-${frames[1]}"; do
  read -r a b <<< "$set"
  echo "growth $a -> $b: $(bench_ratio "$(bench_median "$b bin")" "$(bench_median "$a bin")") times"
done
exit $status
