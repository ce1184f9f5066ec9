#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, ASan and UBSan
# (in build/fuzz) and runs each for SECONDS (default 60) from its checked-in
# corpus. New inputs go to build/fuzz/corpus/<target>; a crash is written to
# build/fuzz/crash-<target>-* and fails the run.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 DSText Buffer
#
# JOBS (default 3) targets run at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(Container Chunks DSText Buffer ByteStream SavedState Bytecode LoadGame Image Text SaveGame Recording Ogg Wave
    Debugger Services Assets Net GameFiles DSMap)
fi
JOBS=${JOBS:-3}

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Leaks of system libraries we cannot mend (tests/fuzz/lsan.supp says which).
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSWAPEM_FUZZ=ON -DSWAPEM_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$JOBS" --target $(printf 'fuzz_%s ' "${TARGETS[@]}")

run_one() {
  local t=$1
  local work=build/fuzz/corpus/$t
  mkdir -p "$work"
  # The checked-in corpus seeds the run; what libFuzzer learns stays in build/.
  local status=0
  build/fuzz/fuzz_"$t" "$work" tests/fuzz/corpus/"$t" \
    -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/crash-"$t"- >build/fuzz/"$t".log 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' build/fuzz/"$t".log | grep -o '[0-9]*$' || echo "?")
  echo "$t: $runs executions, exit status $status (log build/fuzz/$t.log)"
  return $status
}

failed=0
pids=()
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
