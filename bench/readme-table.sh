#!/usr/bin/env bash
# Runs benchmarks a few times in a row and prints their verdicts as the rows of the README's
# benchmark table: one row per target, one column per run ("median [low .. high] verdict"), then
# the load average (first minute) at the start of each run. The figures of each run go to
# bench-runs/NAME.N.txt beside the build, to look at later.
#
#   bench/readme-table.sh [-n RUNS] [-b BUILD] [-r] [NAME ...]
#
# -r: no runs, only the rows of the figures an earlier call left in bench-runs/.
# The database benchmark runs on a virtual X display of its own (tools/virtual-display.sh).
# NAME is a benchmark without its "bench_bench_" prefix (link, commands, transfer, db, graphs,
# poll, io_monitor); by default all of those. The memory benchmark (12 minutes a run, one figure
# a phase) has its own table and is run by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=3
build=build
rerun=1
while getopts "n:b:r" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    r) rerun=0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(link commands transfer db graphs poll io_monitor)
out="$build/bench-runs"
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for name in "${names[@]}"; do
  [ "$rerun" = 1 ] || break
  exe="$build/bench/bench_bench_$name"
  [ -x "$exe" ] || { echo "no $exe (build with -DKDX_BUILD_BENCH=ON)" >&2; exit 1; }
  for ((r = 1; r <= runs; ++r)); do
    echo "running $name, run $r of $runs" >&2
    # The database benchmark measures what the user waits for on a display: on a virtual one.
    case $name in
      db) "$root/tools/virtual-display.sh" "$exe" >"$out/$name.$r.txt" 2>"$out/$name.$r.err" ;;
      *) "$exe" >"$out/$name.$r.txt" 2>"$out/$name.$r.err" ;;
    esac
  done
done

for name in "${names[@]}"; do
  # Targets in the order the benchmark prints them; the same target of every run on one row.
  for ((r = 1; r <= runs; ++r)); do
    awk -v run="$r" '
      /^  target: / {
        line = substr($0, 11)
        verdict = line; sub(/.*: /, "", verdict)
        body = substr(line, 1, length(line) - length(verdict) - 2)
        limit = body; sub(/.* <= /, "", limit)
        body = substr(body, 1, length(body) - length(limit) - 4)
        figure = body
        if (match(body, / +[-0-9.inf]+( [^ [][^ ]*)? \[/)) {
          what = substr(body, 1, RSTART - 1)
          figure = substr(body, RSTART)
        }
        gsub(/^ +| +$/, "", figure)
        gsub(/, +[0-9]+ %, [0-9]+ (samples|blocks)\]/, "]", figure)
        gsub(/\[one figure\]/, "(one figure)", figure)
        n++
        printf "%d\t%s (<= %s)\t%s %s\n", n, what, limit, figure, verdict
      }' "$out/$name.$r.txt" >"$out/$name.$r.rows"
  done
  awk -F'\t' -v name="$name" -v runs="$runs" '
    FNR == 1 { file++ }
    { what[$1] = $2; cell[$1, file] = $3; if ($1 > rows) rows = $1 }
    END {
      for (i = 1; i <= rows; ++i) {
        printf "| %s | %s |", name, what[i]
        for (f = 1; f <= runs; ++f) printf " %s |", cell[i, f]
        printf "\n"
      }
    }' $(for ((r = 1; r <= runs; ++r)); do echo "$out/$name.$r.rows"; done)
done

echo
printf "Load average (first minute) at the start of runs 1 to %d:" "$runs"
sep=" "
for name in "${names[@]}"; do
  printf "%s%s" "$sep" "$name"
  sep="; "
  c=" "
  for ((r = 1; r <= runs; ++r)); do
    la=$(sed -n 's/^  load average at the start: \([0-9.]*\) .*/\1/p' "$out/$name.$r.txt" | head -1)
    printf "%s%s" "$c" "${la:-?}"
    c=", "
  done
done
printf ".\n"
