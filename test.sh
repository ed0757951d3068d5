#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests, the fuzz targets and each
# benchmark once in its short form; fails when any of them fails or a test leaves a process.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# The options are given each time: a build folder last configured by run.sh has them off. A
# compiler warning in src/ fails the build here, as in the clang tree below.
cmake -S . -B build -G Ninja -DKDX_BUILD_TESTS=ON -DKDX_BUILD_BENCH=ON -DKDX_WARNINGS_AS_ERRORS=ON
cmake --build build

# Every process the checks below start carries this mark in its environment, so one left
# running is found by it whatever its name, and nobody else's is.
export KDX_CHECK_RUN="kdx-check-$$-$(date +%s%N)"
# True when the process descends from this script (the scan's own helpers do).
ours() {
  local p=$1
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$$" ] && return 0
    p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null) || return 1
  done
  return 1
}
leftovers() {
  local pid found=""
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    ours "$pid" && continue
    if tr "\\0" "\\n" 2>/dev/null < "/proc/$pid/environ" | grep -qx "KDX_CHECK_RUN=$KDX_CHECK_RUN"; then
      found="$found $pid:$(tr "\\0" " " 2>/dev/null < "/proc/$pid/cmdline" | cut -c1-80)"
    fi
  done
  echo "$found"
}

# The fuzz targets build with clang in their own tree and run for a bounded number of inputs;
# a crash, a broken check or a hang (-timeout, seconds per input) fails the run. The program
# builds in that tree too, so a clang warning in src/ fails the run as a GCC one does (the tests
# are built once, in the tree above).
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKDX_BUILD_FUZZ=ON -DKDX_BUILD_TESTS=OFF -DKDX_BUILD_BENCH=OFF \
  -DKDX_WARNINGS_AS_ERRORS=ON
targets=$(for f in fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)
cmake --build build-fuzz --target $targets kdx740comm
# fuzz_read_replies runs every read command's exchanges for each input: a few hundred a second.
declare -A runs=([fuzz_receiver]=1000000 [fuzz_query_text]=1000000 [fuzz_settings_file]=50000 [fuzz_param_file]=400 [fuzz_read_replies]=20000)
# An input that fails is kept in build-fuzz/failed/, to become a regression case in tests/.
mkdir -p build-fuzz/failed
fuzzwork=$(mktemp -d)
trap 'rm -rf "$fuzzwork"' EXIT
for t in $targets; do
  echo "== $t, ${runs[$t]:-100000} inputs"
  (cd "$fuzzwork" && "$OLDPWD/build-fuzz/bin/$t" -runs="${runs[$t]:-100000}" -max_len=1024 -seed=1 -timeout=10 \
    -artifact_prefix="$OLDPWD/build-fuzz/failed/")
done

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"

# Each benchmark once in its short form: a benchmark that breaks is noticed; figures not judged.
# The database benchmark runs on a virtual display, as its full form does: what it measures is
# what the user waits for on one.
for b in build/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $b --smoke"
  case "$b" in
    */bench_bench_db) tools/virtual-display.sh "$b" --smoke ;;
    *) "$b" --smoke ;;
  esac
done

# The README's hands-on command, run to the first poll and ended.
./try.sh --check

left=$(leftovers)
if [ -n "$left" ]; then
  echo "processes left running by the checks:$left" >&2
  exit 1
fi
