#!/usr/bin/env bash
# Builds the fuzz build with clang (all code instrumented for coverage, with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every fuzz target
# for a given time, then prints a summary per target: executions, coverage
# at the start (the seeds) and at the end, and findings (crashes, hangs,
# leaks, running out of memory).
#
#   scripts/fuzz.sh [SECONDS [REGEX]]
#
# SECONDS per target (default 60); REGEX picks targets by name (default all).
# MIRVO_FUZZ_BUILD_DIR  build folder (default build-fuzz)
# MIRVO_FUZZ_JOBS       targets run at once (default 4)
# MIRVO_BUILD_JOBS      compile jobs (default the number of processors)
# MIRVO_FUZZ_TIMEOUT    seconds one input may take before it counts as a hang (default 10)
# MIRVO_FUZZ_TMPDIR     where the targets write their files (default /dev/shm, else /tmp)
# Each target's log, the inputs it found and any finding are kept in
# <build>/fuzz-runs/<target>/. Exits 1 when anything was found.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
pick=${2:-.}
build=${MIRVO_FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${MIRVO_FUZZ_JOBS:-4}
cjobs=${MIRVO_BUILD_JOBS:-$(nproc)}
hang=${MIRVO_FUZZ_TIMEOUT:-10}

bash "$top/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DMIRVO_FUZZ=ON -DMIRVO_BENCH=OFF \
  ${MIRVO_FUZZ_CMAKE_ARGS:-} >/dev/null

targets=()
for f in "$build"/fuzz-targets/*; do
  name=$(basename "$f")
  [[ "$name" =~ $pick ]] && targets+=("$name")
done
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz: no target matches '$pick'" >&2
  exit 2
fi
cmake --build "$build" --parallel "$cjobs" --target "${targets[@]}"

runs=$build/fuzz-runs
mkdir -p "$runs"
# Targets write their inputs to files: a folder in memory spares the disk.
tmp=${MIRVO_FUZZ_TMPDIR:-/dev/shm}
[[ -d "$tmp" && -w "$tmp" ]] || tmp=/tmp
export TMPDIR=$tmp

# One target: the inputs it finds go to corpus/, the seeds stay as built.
run_one() {
  local name=$1 exe seeds out
  exe=$(sed -n 1p "$build/fuzz-targets/$name")
  seeds=$(sed -n 2p "$build/fuzz-targets/$name")
  out=$runs/$name
  rm -rf "$out"
  mkdir -p "$out/corpus" "$out/findings"
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" -max_total_time="$seconds" -timeout="$hang" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$out/findings/" "$out/corpus" "$seeds" >"$out/log" 2>&1) || true
}

running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzz: $name for ${seconds}s"
  run_one "$name" &
  running=$((running + 1))
done
wait

# The summary: libFuzzer's own figures from each log.
found=0
printf '%-24s %12s %9s %9s %8s  %s\n' target executions seed-cov end-cov corpus findings
for name in "${targets[@]}"; do
  out=$runs/$name
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -1)
  start=$(grep -m1 -E 'INITED cov: [0-9]+' "$out/log" | sed -E 's/.*INITED cov: ([0-9]+).*/\1/' || true)
  end=$(grep -oE 'cov: [0-9]+' "$out/log" | tail -1 | sed 's/cov: //' || true)
  corpus=$(find "$out/corpus" -type f | wc -l)
  mapfile -t faults < <(find "$out/findings" -type f -printf '%f\n' | sort)
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' \
    "$out/log" && [[ ${#faults[@]} -eq 0 ]]; then
    faults=("report in log")
  fi
  [[ -n "$execs" ]] || faults+=("did not finish: see log")
  ((${#faults[@]} == 0)) || found=1
  printf '%-24s %12s %9s %9s %8s  %s\n' "$name" "${execs:--}" "${start:--}" "${end:--}" "$corpus" \
    "${faults[*]:-none}"
done
echo "fuzz: logs and findings in $runs"
exit $found
