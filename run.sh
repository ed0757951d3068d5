#!/usr/bin/env bash
# Installs what is needed, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_BENCH=OFF
cmake --build build --target kdx740comm
exec build/bin/kdx740comm "$@"
