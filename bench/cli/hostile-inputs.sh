#!/usr/bin/env bash
# The small hostile inputs of the third adversary round (hostile_inputs.py),
# each run by granulon-bin alone and, where it applies, as three copies with
# -j3, under /usr/bin/time: CPU seconds, peak resident memory, exit status
# and the first line of standard error. Every one should end within 10 s of
# CPU and 1.2 GB.
#
#   bench/cli/hostile-inputs.sh [BUILD]   (BUILD: build-test by default;
#                                          BIN=path overrides the program)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"
bench_init hostile-inputs
bench_need cjpeg:libjpeg-turbo-progs img2webp:webp /usr/bin/time:time
build=${1:-build-test}
bin=${BIN:-$(bench_tool "$build" src/cli/granulon-bin)}
bench_scratch hostile
python3 "$here/hostile_inputs.py" .
for i in 1 2 3; do cp anim16384.webp "anim$i.webp"; cp frames16384.gif "frames$i.gif"; done

run() {
    local what=$1 stdin=$2
    shift 2
    /usr/bin/time -o time.txt -f "%U %S %M %x" "$bin" "$@" <"$stdin" >/dev/null 2>stderr.txt || true
    read -r user sys peak status < <(tail -1 time.txt)
    printf '%-46s %6.1f s CPU %7d MiB  exit %s  %s\n' "$what" "$(echo "$user + $sys" | bc)" $((peak / 1024)) \
        "$status" "$(head -1 stderr.txt | cut -c1-110)"
}

run "animated WebP, 16384² canvas" /dev/null -o /dev/null anim16384.webp
run "  three, -j3" /dev/null -j3 anim1.webp anim2.webp anim3.webp
run "JPEG, one scan 995 times (909 KB)" /dev/null -o /dev/null scans.jpg
run "  three of 600 KB, -j3" /dev/null -j3 scans1.jpg scans2.jpg scans3.jpg
run "JPEG, 99 empty scans of 16384² (17 KB)" /dev/null -o /dev/null empty-scans.jpg
run "GIF, ten 1-pixel frames on 16384², --frames" /dev/null --frames -o out.bin frames16384.gif
run "  three, -j3 --frames" /dev/null -j3 --frames -o out.bin frames1.gif frames2.gif frames3.gif
run "three 43-byte GIF canvases, -j3 --frames" /dev/null -j3 --frames -o out.bin canvas1.gif canvas2.gif canvas3.gif
run "--sheet 8x1, white 16384² PNG" /dev/null --sheet 8x1 -o out.bin white16384.png
run "--decode 8x8 --frames, 40 MB of zeros" /dev/null --decode 8x8 --frames -o out.png zeros40M.bin
run "--frames --preview, 100,000 frames of 64²" /dev/null --frames --preview sheet.png -o out.bin frames100000.gif
run "cut 16384² JPEG, EXIF orientation 6" /dev/null -o /dev/null cut-exif.jpg
run "cut 16384² JPEG, --rotate 90" /dev/null --rotate 90 -o /dev/null cut.jpg
run "cut interlaced 16384² PNG, --preview" /dev/null --preview p.png -o /dev/null cut-interlaced.png
run "WebP header then zeros on standard input" <(cat stdin-header.webp /dev/zero) -o /dev/null -
for lack in 1 2 3 4; do
    run "PNG lacking $lack of IEND's checksum" /dev/null -o /dev/null "iend-lacks$lack.png"
done
