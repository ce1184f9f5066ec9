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
presets=(default sanitize)
if [ "${1:-}" = "--fast" ]; then presets=(default); fi

for p in "${presets[@]}"; do
  echo "=== $p build ==="
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  ctest --preset "$p" -j "$jobs"
done
