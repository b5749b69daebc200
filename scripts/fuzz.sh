#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each over its seeds in
# fuzz/corpus/<name>/ and then on new inputs.
#   bash scripts/fuzz.sh                 every target, 20000 inputs each (what CI runs)
#   bash scripts/fuzz.sh -1 png link_url  those targets until stopped (Ctrl-C), or a crash
# Extra libFuzzer flags go in FUZZ_ARGS, e.g. FUZZ_ARGS="-max_total_time=600 -jobs=4".
# New inputs worth keeping land in build/fuzz/corpus/<name>/; a crashing input in build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-20000}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(window_place hand_over ipc_body path_scope png link_url asset_lookup semver page_frames update_manifest
    minisign)
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVANE_FUZZ=ON \
  -DLUMIVANE_GTK=OFF -DLUMIVANE_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' "${targets[@]}")

mkdir -p build/fuzz/crashes
for name in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$name"
  limits=()
  # A small file must never make the decoder take much memory.
  if [ "$name" = png ]; then limits=(-malloc_limit_mb=256 -rss_limit_mb=1024); fi
  echo "== fuzz $name ($runs inputs)"
  log="build/fuzz/$name.log"
  # shellcheck disable=SC2086
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "build/fuzz/fuzz/fuzz_$name" -runs="$runs" -seed=1 \
    -artifact_prefix="build/fuzz/crashes/$name-" "${limits[@]}" ${FUZZ_ARGS:-} \
    "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz target $name failed; the input is in build/fuzz/crashes/, the output in $log" >&2
    exit 1
  fi
  grep -E "^Done" "$log" || true
done
