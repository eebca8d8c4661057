#!/usr/bin/env bash
# Builds every fuzz target (fuzz/CMakeLists.txt) with clang, libFuzzer and
# the address and undefined-behaviour sanitizers in its own build folder,
# then fuzzes each in turn, SECONDS in all (default 150) shared equally, at
# least 10 s each. Each target starts from a work corpus seeded from
# fuzz/corpus/<target>/ and the target's other seed folders, and kept
# between runs. Exits non-zero as soon as a target finds a crash (the input
# is kept under <build>/artifacts/<target>-*), 0 with a message when clang
# or libFuzzer is missing.
#
# Environment: GRANULON_FUZZ_BUILD_DIR (default <repo>/build-fuzz);
# GRANULON_FUZZ_SEED (default 1): libFuzzer's random seed, fixed so that a
# failing run can be repeated; 0 lets libFuzzer pick a new one each run.
set -euo pipefail

seconds=${1:-150}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRANULON_FUZZ_BUILD_DIR:-$root/build-fuzz}
seed=${GRANULON_FUZZ_SEED:-1}

cxx=$(command -v clang++ || true)
if [[ -z $cxx ]]; then
  echo "fuzz/run.sh: clang++ not found, fuzzing skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzz/run.sh: clang++ cannot link libFuzzer with the sanitizers (libclang-rt-dev missing?), fuzzing skipped"
  exit 0
fi

# The "fuzz" preset of CMakePresets.json, in the chosen build folder.
(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null)
cmake --build "$build" --target fuzz_all -j2

# A line a target: name|executable|dictionary|seed folders (";"-separated).
table=$build/fuzz/targets.txt
targets=$(grep -c . "$table")
each=$((seconds / targets))
((each >= 10)) || each=10
artifacts=$build/artifacts
mkdir -p "$artifacts"
while IFS='|' read -r name executable dict seeds; do
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  IFS=';' read -ra folders <<<"$seeds"
  for folder in "${folders[@]}"; do
    [[ -n $folder ]] || continue
    if [[ -d $folder ]]; then
      # Pictures only: not the notes, licences and reference decodings beside them.
      find "$folder" -type f ! -name '*.txt' ! -name '*.tsv' ! -name '*.md' ! -name 'LICENSE*' ! -name '*.ppm' \
        -exec cp -n {} "$corpus/" \;
    else
      echo "fuzz/run.sh: $name: no seed folder $folder"
    fi
  done
  options=(-max_total_time="$each" -artifact_prefix="$artifacts/$name-" -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 -seed="$seed")
  [[ -z $dict ]] || options+=(-dict="$dict")
  echo "== fuzz/run.sh: $name for $each s"
  # libFuzzer exits non-zero as soon as it finds a crash, a leak or a timeout.
  if ! "$executable" "$corpus" "${options[@]}" </dev/null; then
    # The artifact folder goes with the build folder: the input is also
    # printed, so a log alone is enough to replay it.
    for found in "$artifacts/$name"-*; do
      [[ -f $found ]] || continue
      echo "== fuzz/run.sh: $found, base64:"
      head -c 65536 "$found" | base64
    done
    exit 1
  fi
done <"$table"
echo "fuzz/run.sh: no crash in $targets targets, $each s each"
