#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, ASan and UBSan
# (in build/fuzz) and runs each for SECONDS (default 60) from its checked-in
# corpus. New inputs go to build/fuzz/corpus/<target>; a crash is written to
# build/fuzz/crash-<target>-* and fails the run.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 DSText Buffer
#
# JOBS (default 3) targets run at a time.
#
# Each input is judged on its cost as well as on crashes (docs/OutsideBytes.md):
# inputs are at most MAX_LEN bytes (default 65536), no single block may be
# larger than MALLOC_MB (default 64, a thousand times the largest input), the
# process may not hold more than RSS_MB resident (default 2048: the sanitizers'
# own memory and a started game are most of it), and no input may take longer
# than TIMEOUT seconds (default 10). Any of these is reported as a crash.
# The image formats expand far past these by their nature (32 KB of one-bit PNG
# is 16384 x 16384 pixels, a gigabyte): the Image target runs the readers under
# a cap of 192 bytes held a byte of its input and 1 MiB (tests/fuzz/Fuzz_Image.cpp),
# so the same limits judge it; the formats' own bounds are checked by the image
# tests and bench/gfx_image_claims.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(Container Chunks DSText Buffer ByteStream SavedState Bytecode LoadGame Image Text SaveGame Recording Ogg Wave
    Debugger Services Assets Net GameFiles DSMap
    Font)
fi
JOBS=${JOBS:-3}
MAX_LEN=${MAX_LEN:-65536}
MALLOC_MB=${MALLOC_MB:-64}
RSS_MB=${RSS_MB:-2048}
TIMEOUT=${TIMEOUT:-10}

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
  nice build/fuzz/fuzz_"$t" "$work" tests/fuzz/corpus/"$t" \
    -max_total_time="$SECONDS_EACH" -max_len="$MAX_LEN" -malloc_limit_mb="$MALLOC_MB" -rss_limit_mb="$RSS_MB" \
    -timeout="$TIMEOUT" -print_final_stats=1 \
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
