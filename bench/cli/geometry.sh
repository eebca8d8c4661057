#!/usr/bin/env bash
# Times granulon-bin fitting pictures to a panel against what decoding them
# alone costs, each at N and 10 N, the commands interleaved (one run of each,
# then the next round) so that a busy moment of the machine falls on all:
#   - an RGB PNG of 2592 x 2592 and of 8192 x 8192 to 296 x 128, beside
#     libspng decoding it alone (granulon-spng-decode); goal: within 1.15 times;
#   - a JPEG of 1900 x 1266 and of 6000 x 4000 to 128 x 64, beside djpeg
#     decoding it whole to /dev/null; goal: within 0.5 times, and at most
#     64 MB of peak memory (the largest resident size, from /usr/bin/time);
#     djpeg -scale 1/8 beside them, the decoder's own scaled decoding, which
#     granulon-bin asks for;
#   - 100 and 1000 JPEGs of 1920 x 1080 (frames of a video) to 128 x 64 in
#     one call on every core: the second should take ten times the first.
# Prints each median, its ratio to its floor and the growth from N to 10 N.
#
# usage: bench/cli/geometry.sh [BUILD_DIR]     (default: build)
# environment: RUNS (default 5), FRAMES (default "100 1000"), KEEP=1 to keep the scratch folder
set -euo pipefail

build=${1:-build}
runs=${RUNS:-5}
frames=(${FRAMES:-100 1000})
bin=$(realpath "$build/src/cli/granulon-bin")
spng=$(realpath "$build/bench/formats/granulon-spng-decode")
for tool in "$bin" "$spng"; do
  [[ -x $tool ]] || { echo "geometry.sh: $tool not built (cmake --build $build)" >&2; exit 2; }
done
for tool in convert pamscale pnmtopng cjpeg djpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "geometry.sh: $tool missing (scripts/setup.sh test)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/granulon-geometry-XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then echo "scratch folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"

# Photograph-like pictures: ImageMagick's plasma fractal, 8 bits a sample
# (a picture of noise decodes slower, which would flatter the ratios). The
# PNGs are a quarter-size plasma enlarged four times by pamscale, ImageMagick
# being slow at 8192 x 8192.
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

names=()
declare -A commands floor_of
add() {  # name, command, floor name ("" for a floor itself)
  names+=("$1")
  commands[$1]=$2
  floor_of[$1]=$3
}
for p in png-n png-10n; do
  add "$p spng" "'$spng' $p.png" ""
  add "$p bin" "'$bin' --size 296x128 -o $p.bin $p.png" "$p spng"
done
for p in jpeg-n jpeg-10n; do
  add "$p djpeg" "djpeg -outfile /dev/null $p.jpg" ""
  add "$p djpeg 1/8" "djpeg -scale 1/8 -outfile /dev/null $p.jpg" "$p djpeg"
  add "$p bin" "'$bin' --size 128x64 -o $p.bin $p.jpg" "$p djpeg"
done
for n in "${frames[@]}"; do
  add "frames-$n bin" "cd frames-$n && '$bin' --bw --size 128x64 f*.jpg" ""
done

# A first round, untimed, fills the page cache and checks every command.
for name in "${names[@]}"; do bash -c "${commands[$name]}" >/dev/null; done
declare -A samples
for ((r = 1; r <= runs; ++r)); do
  echo "round $r of $runs..."
  for name in "${names[@]}"; do
    start=$(date +%s%N)
    bash -c "${commands[$name]}" >/dev/null
    samples[$name]+=" $(( $(date +%s%N) - start ))"
  done
done

# The peak memory, from one more run of each JPEG conversion.
for p in jpeg-n jpeg-10n; do
  /usr/bin/time -f %M -o $p.rss "$bin" --size 128x64 -o $p.bin $p.jpg
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1e9 }'; }
echo
echo "median of $runs interleaved runs; $(nproc) processors"
declare -A med
for name in "${names[@]}"; do med[$name]=$(median <<< "${samples[$name]}"); done
for name in "${names[@]}"; do
  line=$(printf '%-22s %8.3f s' "$name" "${med[$name]}")
  if [[ -n ${floor_of[$name]} ]]; then
    line+=$(awk -v t="${med[$name]}" -v f="${med[${floor_of[$name]}]}" 'BEGIN { printf "  %5.2f x floor", t / f }')
  fi
  [[ -f ${name% bin}.rss ]] && line+=$(awk '{ printf "  peak %.1f MB", $1 / 1024 }' "${name% bin}.rss")
  echo "$line"
done
for set in "png-n png-10n" "jpeg-n jpeg-10n" "frames-${frames[0]} frames-${frames[1]}"; do
  read -r a b <<< "$set"
  awk -v a="$a" -v b="$b" -v ta="${med[$a bin]}" -v tb="${med[$b bin]}" \
    'BEGIN { printf "growth %s -> %s: %.2f times\n", a, b, tb / ta }'
done
