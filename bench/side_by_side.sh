#!/bin/sh
# Runs one benchmark program of two builds in turns and prints each
# benchmark's best time of either side by side, so that a busy machine
# weighs on both alike.
#
#   bench/side_by_side.sh BEFORE_BIN_DIR AFTER_BIN_DIR PROGRAM [ROUNDS] [benchmark options]
# e.g. bench/side_by_side.sh ../before/build/bin build/bin bench_limit 5 --benchmark_min_time=0.3
set -eu
before=$1 after=$2 program=$3
rounds=${4:-5}
[ $# -ge 4 ] && shift 4 || shift 3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
    for side in before after; do
        eval dir=\$$side
        "$dir/$program" --benchmark_format=console --benchmark_color=false "$@" 2>/dev/null |
            awk 'NF >= 3 && $3 ~ /^(ns|us|ms|s)$/' >>"$out/$side.txt"
    done
    i=$((i + 1))
done
# name, time, unit, cpu time, unit, ...: the best time of each.
awk '
    FNR == 1 { side = (FILENAME ~ /before/) ? 1 : 2 }
    { name = $1; t = $2 + 0
      if (!(name in seen)) { order[++n] = name; seen[name] = 1; unit[name] = $3 }
      if (!((name, side) in best) || t < best[name, side]) best[name, side] = t }
    END {
      printf "%-40s %12s %12s %8s\n", "benchmark", "before", "after", "ratio"
      for (k = 1; k <= n; ++k) {
        nm = order[k]; b = best[nm, 1]; a = best[nm, 2]
        printf "%-40s %9.3f %-2s %9.3f %-2s %7.2fx\n", nm, b, unit[nm], a, unit[nm], (a > 0 ? b / a : 0)
      }
    }' "$out/before.txt" "$out/after.txt"
