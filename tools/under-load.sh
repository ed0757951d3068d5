#!/usr/bin/env bash
# Runs the built test suite (or one test binary) round after round beside a busy loop on every
# core, each loop at the lowest priority, to find tests that depend on how fast another thread, a
# process or the clock moves. Prints each round's outcome and the count of failed rounds; a failed
# round's full output stays in the log folder it prints.
#
#   tools/under-load.sh [ROUNDS]                          whole suite, ctest -j$(nproc) (default 3 rounds)
#   tools/under-load.sh ROUNDS BINARY [GTEST_FILTER]      one test binary, e.g.
#   tools/under-load.sh 150 build/tests/tests_link 'Receiver*'
#
# KDX_HOG_NICE sets the busy loops' priority (default 19, the lowest; 0 is the tests' own, so
# they compete with the suite for every core).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
binary=${2:-}
filter=${3:-*}
logs=$(mktemp -d "${TMPDIR:-/tmp}/kdx-under-load.XXXXXX")
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
hogs=()
for _ in $(seq "$(nproc)"); do
  nice -n "${KDX_HOG_NICE:-19}" sh -c 'while :; do :; done' &
  hogs+=($!)
done
trap 'kill "${hogs[@]}" 2>/dev/null; rm -rf "$scratch"' EXIT
failed=0
for r in $(seq "$rounds"); do
  log="$logs/round-$r.log"
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ -n "$binary" ]; then
    if "$binary" --gtest_filter="$filter" >"$log" 2>&1; then rm -f "$log"; echo "round $r (load $load): passed"
    else failed=$((failed + 1)); echo "round $r (load $load): FAILED, see $log"; fi
  else
    if ctest --test-dir build -j "$(nproc)" --output-on-failure >"$log" 2>&1; then
      echo "round $r (load $load): $(grep -E 'tests passed' "$log")"
    else
      failed=$((failed + 1)); echo "round $r (load $load): FAILED, see $log"; grep -E '\((Failed|Timeout)\)' "$log" || true
    fi
  fi
done
echo "$failed of $rounds rounds failed"
[ "$failed" -eq 0 ]
