#!/usr/bin/env bash
# The CPU time the real program spends on one mode switch (Options >
# GrayScale > Black and White, then 4 Shades, ...) in a real window under
# Xvfb, for each side given: SWITCHES switches (default 10), each timed from
# the process's CPU time before the menu keys until the process has gone
# idle (the keys and menus themselves cost a few milliseconds of it). Prints one line per side: every switch,
# then the median and the largest, in milliseconds.
#   bench/ui/mode-switch.sh [BUILD_FOLDER [SIDE...]]    (default: build-test 4096 8192)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
bench_init mode-switch.sh
build=${1:-build-test}
shift || true
sides=("$@")
[ ${#sides[@]} -gt 0 ] || sides=(4096 8192)
switches=${SWITCHES:-10}
exe=$(bench_tool "$build" src/app/granulon) || exit 2
make_bmp=$(bench_tool "$build" bench/cli/granulon-make-bmp) || exit 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

source "$root/tests/e2e/x-session.sh"
start_x_session "$out" xwininfo xprop

# The CPU time of all the process's threads in nanoseconds (the scheduler's
# own count: finer than the 10 ms ticks of /proc/PID/stat).
cpu_ticks() {  # pid
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%d\n", sum}'
}
# Waits until the process has used less than 2 ms of CPU in half a second.
wait_idle() {  # pid
  local before after
  before=$(cpu_ticks "$1")
  while :; do
    sleep 0.5
    after=$(cpu_ticks "$1")
    [ $((after - before)) -lt 2000000 ] && return
    before=$after
  done
}

results=$'picture\tCPU time per switch, ms\tmedian\tlargest'
for side in "${sides[@]}"; do
  picture="$out/picture-$side.bmp"
  "$make_bmp" "$side" "$side" "$picture" || exit 1
  "$exe" >"$out/granulon.log" 2>&1 &
  app=$!
  main=$(wait_for_window '^Granulon$') || { echo "no main window"; exit 1; }
  menu_keys "$main" f o
  wait_for_window '^(Open|Ouvrir)' >/dev/null || { echo "no open dialog"; exit 1; }
  sleep 0.3
  xdotool type --delay 5 "$picture"
  xdotool key Return
  wait_idle $app
  times=()
  for i in $(seq "$switches"); do
    before=$(cpu_ticks $app)
    if [ $((i % 2)) -eq 1 ]; then menu_keys "$main" o g b; else menu_keys "$main" o g 4; fi
    wait_idle $app
    after=$(cpu_ticks $app)
    times+=($(((after - before) / 1000000)))
  done
  largest=$(printf '%s\n' "${times[@]}" | sort -n | tail -1)
  results+=$'\n'"${side} x ${side}"$'\t'"${times[*]}"$'\t'"$(bench_median_of "${times[@]}")"$'\t'"$largest"
  close_and_wait_for_exit Granulon $app >/dev/null || kill $app
done
bench_table <<< "$results"
