#!/usr/bin/env bash
# Builds the program and runs it (under a virtual display when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Never a test build: the folder keeps the cached options of an earlier configuration otherwise.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVANE_AUTOMATION=OFF -DLUMIVANE_TESTS=OFF >/dev/null
cmake --build build/release --target lumivane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- build/release/src/lumivane "$@"
fi
exec build/release/src/lumivane "$@"
