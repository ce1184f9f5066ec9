#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in a window.
# Usage: scripts/play.sh [arguments for swapem]   (for example -output log.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default --target swapem -j "$(nproc)"

# The program finds lang.data, the music and the ini defaults beside itself, in the build folder.
cd build/default
exec ./swapem "$@"
