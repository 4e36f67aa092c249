#!/usr/bin/env bash
# Builds the fuzz targets (build-fuzz, clang with libFuzzer) and runs each on its seeds for a while.
#
#   scripts/fuzz.sh                          every target for 3 s, 4 at a time (what ./test runs)
#   scripts/fuzz.sh -t 300 -j 4              every target for 5 minutes
#   scripts/fuzz.sh -t 600 level queue       the named targets only
#   scripts/fuzz.sh -s 0 ...                 a new random seed each run (the default, 1, repeats a run)
#
# Targets are the folders of tests/fuzz that hold seeds; tests/fuzz/TARGET.dict is a target's dictionary.
# New inputs worth keeping grow the corpus in build-fuzz/corpus/TARGET (kept between runs); a crash, a hang
# (an input running over 5 s) or an input needing over 2 GB is written to build-fuzz/findings/TARGET/ with
# the log beside it. Runs at low priority.
# Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

seconds=3
jobs=4
seed=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -s) seed=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ -n "$(knotless_missing_packages "${KNOTLESS_FUZZ_PACKAGES[@]}")" ] || ! command -v clang++ >/dev/null; then
  echo "fuzz: skipped, no clang with libFuzzer (apt-get install -y ${KNOTLESS_FUZZ_PACKAGES[*]})"
  exit 0
fi
knotless_build fuzz knotless_fuzz || exit 1

if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/*/; do targets+=("$(basename "$d")"); done
fi

# One target: its line of figures, and status 1 when it found something.
run_target() {
  local t=$1
  local bin=build-fuzz/tests/fuzz/fuzz_$t corpus=build-fuzz/corpus/$t findings=build-fuzz/findings/$t
  if [ ! -x "$bin" ] || [ ! -d "tests/fuzz/$t" ]; then
    echo "fuzz_$t: no such target"
    return 1
  fi
  mkdir -p "$corpus" "$findings"
  local dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="tests/fuzz/$t.dict")
  local status=0
  nice -n 10 "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -seed="$seed" \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "tests/fuzz/$t" \
    >"$findings/log" 2>&1 ||
    status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s, nothing found"
    return 0
  fi
  local what
  what=$(grep -m1 -oE 'ERROR: libFuzzer: [a-z-]+|ERROR: AddressSanitizer: [a-z-]+|runtime error: .*|^fuzz: .*' \
    "$findings/log" || echo "exit status $status")
  echo "fuzz_$t: FOUND after ${runs:-?} runs: $what"
  echo "  $(grep -m1 -oE "Test unit written to .*" "$findings/log" || true)  (log: $findings/log)"
  return 1
}

failed=0
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
