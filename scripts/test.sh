#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the optimised
# build, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/test.sh [--fast]   (--fast skips the sanitizer run)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# No display and no sound device are needed.
export SDL_VIDEODRIVER=offscreen
export ALSOFT_DRIVERS=null

jobs=$(nproc)
# Many tests wait part of their time on a child game, a window or a file, leaving a core idle: one test
# more than the cores keeps them busy (on two cores the optimised tests used 70% of them one at a core).
test_jobs=$((jobs + 1))
presets=(default sanitize)
if [ "${1:-}" = "--fast" ]; then presets=(default); fi

# CI runs no benchmark, so it builds none (about a tenth of the optimised build). Its programs keep
# line tables alone as debug information (-g1): the sanitizers' reports still name every function,
# file and line, and the compiler spends about a quarter less time (a third under the sanitizers).
config=()
if [ "${CI:-}" = true ]; then
  config=(-DSWAPEM_BENCH=OFF
          -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
          -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1")
fi

for p in "${presets[@]}"; do
  echo "=== $p build ==="
  cmake --preset "$p" "${config[@]}" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  # Each test has a time limit (the presets: 10 minutes, 20 under the sanitizers, where the slowest
  # take a few): a test that hangs fails under its own name instead of holding the run until the
  # whole job's limit. The optimised stage runs a test that ran out of time once more, and only such.
  if [ "$p" = sanitize ]; then
    # LeakSanitizer's end-of-process check now and then crashes in its own tracer ("Tracer caught
    # signal 11") while the software renderer's threads are going away on a loaded machine; the test
    # itself has passed by then. A test that fails is run once more in this stage only.
    ctest --preset "$p" -j "$test_jobs" --repeat until-pass:2
  elif [ "${#presets[@]}" -gt 1 ]; then
    # The sweep of every built-in with every kind of value runs whole in the sanitizer stage, where
    # undefined behaviour and bad memory stop it at the call; playing it twice would take a 2-core
    # machine past CI's time. Alone (--fast), this stage plays it.
    ctest --preset "$p" -j "$test_jobs" -LE sweep
  else
    ctest --preset "$p" -j "$test_jobs"
  fi
done
