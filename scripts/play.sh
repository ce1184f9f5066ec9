#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in a window.
# Usage: scripts/play.sh [arguments for swapem]   (for example -output log.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

# Without a display SDL falls back to a driver that shows nothing, and the game would run unseen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "scripts/play.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it from a desktop session." >&2
  exit 1
fi

bash scripts/install-deps.sh

# CMAKE_BUILD_PARALLEL_LEVEL limits the compile jobs (each takes up to about 300 MB of memory).
cmake --preset default >/dev/null
cmake --build --preset default --target swapem -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The program finds lang.data, the music and the ini defaults beside itself, in the build folder.
cd build/default
exec ./swapem "$@"
