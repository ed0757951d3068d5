#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
# The fuzz targets build with clang in their own tree and run for a bounded number of inputs.
if command -v clang++ >/dev/null 2>&1 && [ -n "$(ls fuzz/*.cpp 2>/dev/null)" ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKDX_BUILD_FUZZ=ON -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_BENCH=OFF
  targets=$(for f in fuzz/*.cpp; do basename "$f" .cpp; done)
  cmake --build build-fuzz --target $targets
  for f in build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    echo "== $f"
    "$f" -runs=200000 -max_len=512 -seed=1
  done
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"
