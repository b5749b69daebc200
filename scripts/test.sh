#!/usr/bin/env bash
# Builds everything and runs every test: web (Vitest), native (GoogleTest through CTest), the
# native tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the desktop tests
# of the real program under a virtual display, and the website in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Tests never touch the user's own files.
export NO_AT_BRIDGE=1

echo "== web application"
(cd web && npm ci --no-audit --no-fund --loglevel=error && npm run --silent typecheck && npm test)

echo "== native"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVANE_AUTOMATION=ON >/dev/null
cmake --build build/test -j "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== native, sanitized"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVANE_SANITIZE=ON -DLUMIVANE_GTK=OFF \
  -DLUMIVANE_BROWSER_TESTS=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzz targets, a fixed number of inputs each"
FUZZ_BUILD_JOBS="$jobs" bash scripts/fuzz.sh 20000
