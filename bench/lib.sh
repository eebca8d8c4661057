# shellcheck shell=bash
# The plumbing every benchmark script shares; source it, then:
#
#   bench_init NAME                  names the script in messages
#   bench_tool BUILD PATH            the absolute path of a built helper, or a
#                                    message saying how to build it (exit 2)
#   bench_need COMMAND[:PACKAGE]...  exits with the packages to install when
#                                    a command is missing
#   bench_scratch PREFIX             makes and enters a scratch folder, removed
#                                    at exit unless KEEP=1
#   bench_add NAME COMMAND           a command to time (run by bash -c, its
#                                    standard output dropped)
#   bench_rounds RUNS                one untimed round (page cache, and a check
#                                    that every command works), then RUNS
#                                    rounds, each running every command once
#                                    in turn with `sync` before it, so that a
#                                    busy moment of the machine or the dirty
#                                    pages of one command fall on all alike
#   bench_median NAME                the median wall time of NAME, in seconds
#   bench_median_of NUMBER...        the median of numbers
#   bench_ratio A B                  A / B, two decimals
#   bench_table                      prints tab-separated lines from standard
#                                    input as aligned columns, the first line
#                                    a header
#   bench_summary FLOOR [OTHER]      the table of every command: its median,
#                                    its ratio to FLOOR's and OTHER's to it
#   bench_goal WHAT VALUE OP GOAL    prints whether VALUE <= or >= GOAL (OP),
#                                    and fails when it is not
#
# Scripts take a build folder with the benchmarks (default build-test, the
# test build; scripts/run.sh's release build in build/ has none).

bench_name=bench
bench_names=()
declare -A bench_commands bench_samples

bench_init() { bench_name=$1; }

bench_die() {
  echo "$bench_name: $*" >&2
  exit 2
}

bench_tool() {  # BUILD PATH
  local build=$1 path=$1/$2
  # Resolved only once it exists: realpath refuses a path whose folder is missing.
  if [[ ! -x $path ]] && [[ -f $build/CMakeCache.txt ]] &&
     cmake --build "$build" --target help 2>/dev/null | grep -q "^$(basename "$2"):"; then
    echo "building $(basename "$2")..." >&2
    cmake --build "$build" --target "$(basename "$2")" >/dev/null || bench_die "$2 does not build"
  fi
  [[ -x $path ]] || bench_die "$path is not built. $build must be a build with the benchmarks:
  scripts/setup.sh test && cmake --preset test && cmake --build --preset test
then give build-test (scripts/run.sh's release build in build/ has no benchmarks)."
  realpath "$path"
}

bench_need() {  # COMMAND[:PACKAGE]...
  local missing=() wanted
  for wanted in "$@"; do
    command -v "${wanted%%:*}" >/dev/null || missing+=("${wanted#*:}")
  done
  ((${#missing[@]} == 0)) || bench_die "missing ${missing[*]} (apt-get install ${missing[*]}, or scripts/setup.sh test)"
}

bench_scratch() {  # PREFIX
  bench_work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  if [[ ${KEEP:-0} == 1 ]]; then echo "scratch folder: $bench_work"; else trap 'rm -rf "$bench_work"' EXIT; fi
  cd "$bench_work" || exit 2
}

bench_add() {  # NAME COMMAND
  bench_names+=("$1")
  bench_commands[$1]=$2
  bench_samples[$1]=""
}

bench_rounds() {  # RUNS
  local runs=$1 round name start
  for ((round = 0; round <= runs; ++round)); do
    ((round == 0)) || echo "round $round of $runs..." >&2
    for name in "${bench_names[@]}"; do
      sync
      start=$(date +%s%N)
      bash -c "${bench_commands[$name]}" >/dev/null || bench_die "$name failed: ${bench_commands[$name]}"
      ((round == 0)) || bench_samples[$name]+=" $(($(date +%s%N) - start))"
    done
  done
}

bench_median_of() {  # NUMBER...
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) printf "%.6g\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_median() {  # NAME
  # shellcheck disable=SC2086  # the samples are words
  awk -v ns="$(bench_median_of ${bench_samples[$1]})" 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

bench_ratio() {  # A B
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'
}

bench_table() {
  awk -F '\t' '
    { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
      if (NF > columns) columns = NF }
    END {
      for (r = 1; r <= NR; ++r) {
        line = ""
        for (i = 1; i <= columns; ++i)
          # The first column (names) to the left, the figures to the right.
          line = line (i == 1 ? sprintf("%-" width[i] "s", cell[r, i]) : sprintf("  %" width[i] "s", cell[r, i]))
        print line
      }
    }'
}

bench_summary() {  # FLOOR [OTHER]
  local floor other="" name t tab=$'\t'
  floor=$(bench_median "$1")
  [[ -z ${2:-} ]] || other=$(bench_median "$2")
  {
    printf 'command\tmedian s\tx %s%s\n' "$1" "${2:+$tab$2 / x}"
    for name in "${bench_names[@]}"; do
      t=$(bench_median "$name")
      printf '%s\t%.3f\t%s%s\n' "$name" "$t" "$(bench_ratio "$t" "$floor")" \
        "${other:+$tab$(bench_ratio "$other" "$t")}"
    done
  } | bench_table
}

bench_goal() {  # WHAT VALUE <=|>= GOAL
  awk -v what="$1" -v v="$2" -v op="$3" -v goal="$4" 'BEGIN {
    met = op == "<=" ? v + 0 <= goal + 0 : v + 0 >= goal + 0
    printf "%s: %s (goal %s %s: %s)\n", what, v, op, goal, met ? "met" : "MISSED"
    exit !met }'
}
