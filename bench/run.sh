#!/usr/bin/env bash
# Builds and runs the benchmarks: the asset-serving cases (Google Benchmark), then the program side
# by side with a bare WebKitGTK program under a virtual display (bench/compare.py).
# Usage: bash bench/run.sh [rounds]   (10 interleaved rounds unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
jobs=$(nproc)
export NO_AT_BRIDGE=1

# Started directly: start-up and memory. Under WebDriver: the in-page measures.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVANE_BENCH=ON -DLUMIVANE_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs" --target lumivane_bench lumivane_compare
cmake -S . -B build/bench-automation -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVANE_BENCH=ON -DLUMIVANE_TESTS=OFF \
  -DLUMIVANE_AUTOMATION=ON -DLUMIVANE_PREBUILT_WEB_DIST="$PWD/web/dist" >/dev/null
cmake --build build/bench-automation -j "$jobs" --target lumivane_compare

build/bench/bench/lumivane_bench
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 bench/compare.py build/bench build/bench-automation --rounds "$rounds"
